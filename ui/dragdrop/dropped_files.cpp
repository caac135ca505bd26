/*
 * Reads the local files out of drag-and-drop data. offers_local_files checks whether any URL names
 * a local file, and dropped_files turns each such URL into a canonical path.
 */
#include "ui/dragdrop/dropped_files.h"

#include <QUrl>
#include <algorithm>
#include <optional>
#include <system_error>

#include "ui/files/file_urls.h"

namespace morva {

bool offers_local_files(const QMimeData& data) {
  if (!data.hasUrls()) return false;
  const QList<QUrl> urls = data.urls();
  return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

std::vector<std::filesystem::path> dropped_files(const QMimeData& data) {
  std::vector<std::filesystem::path> files;
  for (const QUrl& url : data.urls()) {
    const std::optional<std::filesystem::path> path = local_file_path(url);
    if (!path) continue;
    std::error_code error;
    // The error_code form skips a path that cannot be resolved without throwing, so only that file
    // is lost.
    std::filesystem::path file = std::filesystem::canonical(*path, error);
    if (!error) files.push_back(std::move(file));
  }
  return files;
}

}  // namespace morva
