#include "services/unfinished_files.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/file_io.h"
#include "services/drive_paths.h"
#include "services/drive_removal.h"
#include "services/service_log.h"

namespace morva {

namespace fs = std::filesystem;

namespace {

// The entry itself, not what a link points to: a link named like a
// temporary file is left alone, and so is its target. A file still being
// written, by another window or a command-line run on the same drive, is
// not unfinished.
bool is_own_unfinished_file(const fs::path& path) {
  struct stat status {};
  return is_temporary_file(path) && ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         status.st_uid == ::geteuid() && !isTemporaryFileInUse(path);
}

void remove_unfinished_file(const fs::path& root, const fs::path& path) {
  std::string failure;
  try {
    if (remove_file_below(root, path.lexically_relative(root), "left in place"))
      publish_log(fmt::format("Removed unfinished temporary file {} left by an earlier run", path.string()));
    return;
  } catch (const fs::filesystem_error& error) {
    failure = error.code().message();
  } catch (const std::exception& error) {
    failure = error.what();
  }
  publish_log(fmt::format("ERROR: unfinished temporary file {} could not be removed: {}", path.string(), failure));
}

}  // namespace

void remove_unfinished_files(const fs::path& home) {
  std::error_code error;
  // Links to folders are not followed, so the search stays inside the drive.
  fs::recursive_directory_iterator entry(home, fs::directory_options::skip_permission_denied, error);
  for (; !error && entry != fs::recursive_directory_iterator(); entry.increment(error))
    if (is_own_unfinished_file(entry->path())) remove_unfinished_file(home, entry->path());
  if (error)
    publish_log(fmt::format("ERROR: the search for unfinished temporary files in {} broke off: {}", home.string(),
                            error.message()));
}

}  // namespace morva
