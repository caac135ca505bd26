/*
 * Gives a finished temporary file its target name. Replace uses a plain rename, while Refuse and
 * KeepBoth use an exclusive rename, and KeepBoth retries with a free name beside the target until
 * one is won. FileInTheMaking owns such a temporary for writers that take a path, and removes it
 * on destruction unless take_name succeeded.
 */
#include "services/file_placement.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "engine/file_io.h"
#include "services/free_name.h"

namespace morva {

namespace fs = std::filesystem;

namespace {

// 0, or the error number; EEXIST when the name is taken.
int rename_exclusively(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // Only EINVAL and ENOSYS fall back to the link; any other error, EEXIST included, is returned as
  // it is.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without exclusive rename: a new hard link is exclusive too.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

}  // namespace

fs::path take_name(const fs::path& temporary, const fs::path& target, TakenName taken, std::error_code& error) {
  error.clear();
  clearUnfinishedMark(temporary);
  if (taken == TakenName::Replace) {
    if (::rename(temporary.c_str(), target.c_str()) == 0) return target;
    error.assign(errno, std::generic_category());
    return {};
  }
  fs::path name = target;
  for (;;) {
    const int failure = rename_exclusively(temporary, name);
    if (failure == 0) return name;
    if (failure != EEXIST || taken == TakenName::Refuse) {
      error.assign(failure, std::generic_category());
      return {};
    }
    // A free name may be taken by someone else before the rename reaches it; the loop then meets
    // EEXIST again and asks for another name.
    name = free_name_beside(target);
  }
}

FileInTheMaking::FileInTheMaking(const fs::path& target) : target_(target) {
  // The descriptor is closed right after creation, and only the path is kept for the writer.
  const int descriptor = createTemporaryBeside(target, temporary_);
  if (descriptor < 0) throw fs::filesystem_error("create", target, std::error_code(errno, std::generic_category()));
  ::close(descriptor);
}

FileInTheMaking::~FileInTheMaking() {
  std::error_code ignored;
  if (!named_) fs::remove(temporary_, ignored);
}

fs::path FileInTheMaking::take_name(TakenName taken) {
  std::error_code error;
  fs::path name = morva::take_name(temporary_, target_, taken, error);
  if (error) throw fs::filesystem_error("rename", temporary_, target_, error);
  named_ = true;
  return name;
}

}  // namespace morva
