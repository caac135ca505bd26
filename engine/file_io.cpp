#include "engine/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "imaging/file_error_text.h"

namespace morva {
namespace {

constexpr std::string_view kTemporarySuffix = ".morvatmp";
constexpr const char* kUnfinishedMark = "user.morvadrive.unfinished";
constexpr std::string_view kUniqueMark = "XXXXXX";
// Keeps the temporary name within the file system's name limit.
constexpr std::size_t kMaxNameStem = 200;

// A large file's data starts on its way to the disk every this many bytes,
// while the rest is still being produced, so that the flush at commit only
// waits for the last of it.
constexpr std::uint64_t kWritebackStep = std::uint64_t{8} << 20;

// The operation named in size errors, as the standard library names it.
constexpr const char* kSizeQuery = "cannot get file size";

std::error_code lastError() { return std::error_code(errno, std::generic_category()); }

bool isUniqueMarkCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

int createTemporaryBeside(const std::filesystem::path& target, std::filesystem::path& temporary) {
  const std::string name = target.filename().string();
  if (name.empty()) {
    errno = EINVAL;
    return -1;
  }
  const std::string stem = "." + name.substr(0, kMaxNameStem) + "." + std::string(kUniqueMark);
  std::string pattern = (target.parent_path() / stem).string() + std::string(kTemporarySuffix);
  const int fd = ::mkostemps(pattern.data(), static_cast<int>(kTemporarySuffix.size()), O_CLOEXEC);
  if (fd < 0) return fd;
  // Held until the descriptor closes, also when the process is killed; a file
  // system without such locks only loses isTemporaryFileInUse's answer.
  ::flock(fd, LOCK_EX | LOCK_NB);
  ::fsetxattr(fd, kUnfinishedMark, "", 0, 0);
  temporary = pattern;
  return fd;
}

bool isTemporaryFileInUse(const std::filesystem::path& temporary) {
  const int fd = ::open(temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool locked = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return locked;
}

bool hasUnfinishedMark(const std::filesystem::path& temporary) {
  return ::lgetxattr(temporary.c_str(), kUnfinishedMark, nullptr, 0) >= 0;
}

void clearUnfinishedMark(const std::filesystem::path& temporary) { ::lremovexattr(temporary.c_str(), kUnfinishedMark); }

bool isTemporaryFileName(std::string_view name) {
  // "." NAME "." unique mark suffix, NAME at least one character.
  const std::size_t tail = 1 + kUniqueMark.size() + kTemporarySuffix.size();
  if (name.size() < 2 + tail || name.front() != '.' || !name.ends_with(kTemporarySuffix)) return false;
  const std::string_view mark =
      name.substr(name.size() - kTemporarySuffix.size() - kUniqueMark.size(), kUniqueMark.size());
  return name[name.size() - tail] == '.' && std::all_of(mark.begin(), mark.end(), isUniqueMarkCharacter);
}

int writeAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t put = ::write(fd, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    if (put == 0) return EIO;
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return 0;
}

FileSource::FileSource(const std::string& path) : path_(path) {
  if (path.empty()) throw std::invalid_argument("No file to read.");
  // Non-blocking, so that a FIFO fails on its size at once instead of
  // waiting for a writer; reads from a regular file are not affected.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) throw std::invalid_argument(imaging::unableTo("open", path, imaging::systemReason(errno)));
  try {
    // The size and time of the file that was opened, whatever the path names by now.
    struct stat status {};
    if (::fstat(fd_, &status) != 0) throw std::filesystem::filesystem_error(kSizeQuery, path, lastError());
    if (!S_ISREG(status.st_mode)) {
      throw std::filesystem::filesystem_error(
          kSizeQuery, path,
          std::make_error_code(S_ISDIR(status.st_mode) ? std::errc::is_a_directory : std::errc::not_supported));
    }
    size_ = remaining_ = static_cast<std::uint64_t>(status.st_size);
    // Read front to back: a larger read-ahead keeps a cold file streaming.
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    modified_ = status.st_mtim;
    if (remaining_ == 0) requireUnchanged();
  } catch (...) {
    ::close(fd_);
    throw;
  }
}

FileSource::~FileSource() { ::close(fd_); }

void FileSource::failToRead(std::string_view reason) const {
  throw std::invalid_argument(imaging::unableTo("read", path_, reason));
}

void FileSource::read(std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(fd_, data + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) failToRead(got < 0 ? imaging::systemReason(errno) : "the file ended early");
    done += static_cast<std::size_t>(got);
  }
  remaining_ -= size;
  if (remaining_ == 0) requireUnchanged();
}

// At the end of what was there at opening: nothing may follow, and the file
// must still have the size and modification time it had then.
void FileSource::requireUnchanged() {
  std::uint8_t beyond = 0;
  ssize_t got = 0;
  do {
    got = ::read(fd_, &beyond, 1);
  } while (got < 0 && errno == EINTR);
  if (got < 0) failToRead(imaging::systemReason(errno));
  struct stat status {};
  const bool same = got == 0 && ::fstat(fd_, &status) == 0 && static_cast<std::uint64_t>(status.st_size) == size_ &&
                    status.st_mtim.tv_sec == modified_.tv_sec && status.st_mtim.tv_nsec == modified_.tv_nsec;
  if (!same) throw std::runtime_error(path_ + " changed while it was read; try again once it is complete");
}

AtomicFileWriter::AtomicFileWriter(const std::string& path) : path_(path) {
  fd_ = createTemporaryBeside(path, temporary_);
  if (fd_ < 0) throw std::invalid_argument(imaging::unableTo("create", path, imaging::systemReason(errno)));
}

AtomicFileWriter::~AtomicFileWriter() {
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(temporary_.c_str());
  }
}

void AtomicFileWriter::fail(int errorNumber) {
  throw std::runtime_error(imaging::unableTo("write", path_, imaging::systemReason(errorNumber)));
}

void AtomicFileWriter::write(const std::uint8_t* data, std::size_t size) {
  if (const int error = writeAll(fd_, data, size); error != 0) fail(error);
  written_ += size;
  if (written_ - writebackStart_ >= kWritebackStep) {
    // Only a head start: the data is durable once commit() has flushed it.
    ::sync_file_range(fd_, static_cast<off_t>(writebackStart_), static_cast<off_t>(written_ - writebackStart_),
                      SYNC_FILE_RANGE_WRITE);
    writebackStart_ = written_;
  }
}

void AtomicFileWriter::commit() {
  // The time is set before the file appears: a reader that checks a file's
  // time to see it unchanged must not find it changing after the rename.
  const struct timespec times[2] = {{0, UTIME_OMIT}, writeTime_.value_or(timespec{0, UTIME_OMIT})};
  const bool finished = (!writeTime_ || ::futimens(fd_, times) == 0) && ::fdatasync(fd_) == 0;
  int error = finished ? 0 : errno;
  if (::close(fd_) != 0 && error == 0) error = errno;
  fd_ = -1;
  clearUnfinishedMark(temporary_);
  if (error == 0 && ::rename(temporary_.c_str(), path_.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary_.c_str());
    fail(error);
  }
}

}  // namespace morva
