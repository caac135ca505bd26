/*
 * Supplies the path tests the workers share. Most are text operations on std::filesystem::path;
 * lies_in_keypic_store, lies_within and is_current_directory also consult the filesystem.
 * lexically_within is the step comparison underneath lies_within and the drive bounds checks.
 */
#include "services/drive_paths.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "engine/file_io.h"
#include "services/checked_filesystem.h"
#include "services/file_identity.h"

namespace morva {

namespace fs = std::filesystem;

fs::path entry_name(const fs::path& path) {
  fs::path normal = path.lexically_normal();
  // lexically_normal keeps a trailing separator, so "a/b/" has an empty filename and the name
  // comes from "a/b": "b".
  if (!normal.has_filename()) normal = normal.parent_path();
  fs::path name = normal.filename();
  if (name.empty() || name == "." || name == "..")
    throw std::invalid_argument(fmt::format("'{}' names no file or folder", path.string()));
  return name;
}

bool is_temporary_file(const fs::path& path) { return isTemporaryFileName(path.filename().string()); }

bool is_sync_client_entry(const fs::path& path) {
  const std::string name = path.filename().string();
  return name == ".stfolder" || name == ".stversions" || name == ".stignore" ||
         (name.starts_with(".syncthing.") && name.ends_with(".tmp"));
}

bool lies_in_keypic_store(const fs::path& path) {
  const auto namesStore = [](const fs::path& form) {
    return std::find(form.begin(), form.end(), ".keypics") != form.end();
  };
  std::error_code error;
  const fs::path resolved = fs::weakly_canonical(path, error);
  // If the path cannot be resolved, only its written form decides.
  return namesStore(path.lexically_normal()) || (!error && namesStore(resolved));
}

bool is_current_directory(const fs::path& folder) { return same_file_object(folder, fs::current_path()); }

bool lexically_within(const fs::path& path, const fs::path& folder) {
  // Whole steps are compared, so "/a/bc" is not within "/a/b"; a path shorter than the folder,
  // like "/a" against "/a/b", leaves the folder unexhausted and fails.
  const auto mismatch = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return mismatch.first == folder.end();
}

bool lies_within(const fs::path& path, const fs::path& folder) {
  std::error_code error;
  const fs::path resolved = fs::weakly_canonical(fs::absolute(path), error);
  // A path that cannot be resolved counts as outside the folder.
  if (error) return false;
  return lexically_within(resolved, checked::canonical(folder));
}

}  // namespace morva
