#include "ui/files/file_urls.h"

#include <QByteArray>
#include <string>

namespace morva {

namespace {

// Characters that a path keeps as they are in a URL, as QUrl itself keeps
// them for a local file.
constexpr const char* PathCharacters = "/!$&'()*+,;=:@[]";

}  // namespace

QUrl file_url(const std::filesystem::path& path) {
  const QByteArray bytes = QByteArray::fromStdString(path.string()).toPercentEncoding(PathCharacters);
  return QUrl::fromEncoded("file://" + bytes);
}

std::optional<std::filesystem::path> local_file_path(const QUrl& url) {
  if (!url.isLocalFile()) return std::nullopt;
  std::string path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
  // A named host makes a network path, as QUrl::toLocalFile reads it.
  if (const QString host = url.host(); !host.isEmpty()) path = "//" + host.toStdString() + path;
  return std::filesystem::path(path);
}

}  // namespace morva
