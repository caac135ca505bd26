#include "engine/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

namespace morva {
namespace {

// Keeps the temporary name within the file system's name limit.
constexpr std::size_t kMaxNameStem = 200;

}  // namespace

FileSource::FileSource(const std::string& path) : path_(path) {
  if (path.empty()) throw std::invalid_argument("No file to read.");
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw std::invalid_argument("Unable to open " + path);
  try {
    remaining_ = std::filesystem::file_size(path);
  } catch (...) {
    ::close(fd_);
    throw;
  }
}

FileSource::~FileSource() { ::close(fd_); }

void FileSource::read(std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(fd_, data + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) throw std::invalid_argument("Unable to read " + path_);
    done += static_cast<std::size_t>(got);
  }
  remaining_ -= size;
}

AtomicFileWriter::AtomicFileWriter(const std::string& path) : path_(path) {
  const std::filesystem::path target(path);
  if (target.filename().empty()) throw std::invalid_argument("Unable to create " + path);
  const std::string stem = "." + target.filename().string().substr(0, kMaxNameStem) + ".XXXXXX";
  std::string pattern = (target.parent_path() / stem).string() + kTemporarySuffix;
  fd_ = ::mkostemps(pattern.data(), static_cast<int>(std::string_view(kTemporarySuffix).size()), O_CLOEXEC);
  if (fd_ < 0) throw std::invalid_argument("Unable to create " + path);
  temporary_ = pattern;
}

AtomicFileWriter::~AtomicFileWriter() {
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(temporary_.c_str());
  }
}

void AtomicFileWriter::fail() { throw std::runtime_error("Unable to write " + path_); }

void AtomicFileWriter::write(const std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t put = ::write(fd_, data + done, size - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) fail();
    done += static_cast<std::size_t>(put);
  }
}

void AtomicFileWriter::commit() {
  if (::fdatasync(fd_) != 0 || ::close(fd_) != 0) {
    fd_ = -1;
    ::unlink(temporary_.c_str());
    fail();
  }
  fd_ = -1;
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
    ::unlink(temporary_.c_str());
    fail();
  }
}

}  // namespace morva
