/*
 * Compares two paths by the device and inode that stat reports, following links. One version
 * throws when a path cannot be read, and the other answers false.
 */
#include "services/file_identity.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace morva {

namespace {

bool same_identity(const struct stat& first, const struct stat& second) {
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace

bool same_file_object(const std::filesystem::path& first, const std::filesystem::path& second) {
  struct stat firstStatus {};
  struct stat secondStatus {};
  // Evaluation stops at the first failing stat, so the second path is not tried then, and errno
  // comes from whichever call failed.
  if (::stat(first.c_str(), &firstStatus) != 0 || ::stat(second.c_str(), &secondStatus) != 0) {
    const std::error_code error(errno, std::generic_category());
    throw std::filesystem::filesystem_error("equivalent", first, second, error);
  }
  return same_identity(firstStatus, secondStatus);
}

bool same_existing_file_object(const std::filesystem::path& first, const std::filesystem::path& second) noexcept {
  struct stat firstStatus {};
  struct stat secondStatus {};
  return ::stat(first.c_str(), &firstStatus) == 0 && ::stat(second.c_str(), &secondStatus) == 0 &&
         same_identity(firstStatus, secondStatus);
}

}  // namespace morva
