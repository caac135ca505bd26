#include "services/no_overwrite_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "engine/file_io.h"
#include "engine/secret_bytes.h"

namespace morva {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const fs::path& source, const fs::path& target, int error) {
  throw fs::filesystem_error("copy_file", source, target, std::error_code(error, std::generic_category()));
}

// Copies the bytes and the last-write time of the source into the open
// temporary file. Returns 0, or the error number of the failing call, so
// that a full disk is reported as such.
int copy_bytes(const fs::path& source, int descriptor) {
  const int input = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (input < 0) return errno;
  WipedBytes buffer(std::size_t{1} << 20);  // a plain file's bytes may pass here
  int error = 0;
  for (;;) {
    const ssize_t got = ::read(input, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      error = got < 0 ? errno : 0;
      break;
    }
    error = writeAll(descriptor, buffer.data(), static_cast<std::size_t>(got));
    if (error != 0) break;
  }
  // The copy keeps the date of the file it copied, set before it appears.
  struct stat status {};
  if (error == 0 && ::fstat(input, &status) != 0) error = errno;
  const struct timespec times[2] = {{0, UTIME_OMIT}, status.st_mtim};
  if (error == 0 && ::futimens(descriptor, times) != 0) error = errno;
  ::close(input);
  return error;
}

// Fills the temporary file, puts its bytes on the disk (so that a crash
// after the rename cannot leave a short file under the target's name) and
// closes it.
void fill(int descriptor, const fs::path& source, const fs::path& target) {
  int error = copy_bytes(source, descriptor);
  if (error == 0 && ::fdatasync(descriptor) != 0) error = errno;
  ::close(descriptor);
  if (error != 0) fail(source, target, error);
}

}  // namespace

void copy_without_overwrite(const fs::path& source, const fs::path& target) {
  copy_to_name(source, target, TakenName::Refuse);
}

fs::path copy_to_name(const fs::path& source, const fs::path& target, TakenName taken) {
  std::error_code error;
  if (!fs::is_regular_file(source, error)) fail(source, target, error ? error.value() : EINVAL);
  if (taken == TakenName::Refuse && fs::exists(fs::symlink_status(target, error))) fail(source, target, EEXIST);
  fs::path temporary;
  const int descriptor = createTemporaryBeside(target, temporary);
  if (descriptor < 0) fail(source, target, errno);
  try {
    fill(descriptor, source, target);
    fs::path name = take_name(temporary, target, taken, error);
    if (error) fail(source, target, error.value());
    return name;
  } catch (...) {
    fs::remove(temporary, error);
    throw;
  }
}

}  // namespace morva
