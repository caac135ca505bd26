/*
 * Creates or reuses a per-user folder in the shared temporary directory, and checks it through one
 * opened descriptor before returning its path.
 */
#include "ui/files/private_temp_folder.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace morva {

namespace {

std::filesystem::filesystem_error failure(const char* operation, const std::filesystem::path& path) {
  // errno is read here, so this must be called right after the failing system call and before any
  // other call.
  return std::filesystem::filesystem_error(operation, path, std::error_code(errno, std::system_category()));
}

}  // namespace

std::filesystem::path private_temp_folder() {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / fmt::format("MorvaDrive-{}", ::geteuid());
  // EEXIST lets whatever entry is already there, of any kind, through to the checks below.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) throw failure("create_directory", folder);
  // Examined and narrowed through one descriptor, which cannot be a link,
  // so that nothing can be swapped in between.
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0) throw failure("open", folder);
  struct stat status {};
  // An existing folder with group or other bits set, such as 0755, is narrowed to 0700. If fchmod
  // fails, the folder does not count as ours. The descriptor is closed before the throw.
  const bool ours = ::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
                    ((status.st_mode & 077) == 0 || ::fchmod(descriptor, 0700) == 0);
  ::close(descriptor);
  if (!ours)
    throw std::runtime_error(
        fmt::format("the folder for decrypted copies, {}, is not a private folder of this user", folder.string()));
  return folder;
}

}  // namespace morva
