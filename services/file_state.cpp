#include "services/file_state.h"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <span>
#include <utility>

#include "engine/hex_text.h"

namespace morva {

namespace {

FileStamp stamp_of(const struct stat& status) {
  return FileStamp{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                   static_cast<std::uint64_t>(status.st_size), static_cast<std::int64_t>(status.st_mtim.tv_sec),
                   static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
}

// Adds what is left to read of the file, through `block`, to the digest;
// false when a read fails.
bool digest_rest(int descriptor, FileStateDigest& digest, std::span<std::uint8_t> block) {
  for (;;) {
    const ssize_t got = ::read(descriptor, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    digest.add(block.data(), static_cast<std::size_t>(got));
  }
}

// Wipes the stack below the caller, where the hashing's own temporaries
// (the library's spilled registers and schedule) may still hold bytes of
// the file; it may be a decrypted copy.
[[gnu::noinline]] void wipe_stack_below() {
  std::array<std::uint8_t, 1 << 15> below;
  ::explicit_bzero(below.data(), below.size());
  asm volatile("" : : "r"(below.data()) : "memory");
}

}  // namespace

std::optional<FileStamp> stamp_of_open_file(int descriptor) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) return std::nullopt;
  return stamp_of(status);
}

std::optional<FileStamp> stamp_at(int folder, const std::filesystem::path& name) {
  struct stat status {};
  if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return stamp_of(status);
}

void FileStateDigest::add(const std::uint8_t* data, std::size_t size) {
  hash_.Update(data, size);
  size_ += size;
}

FileState FileStateDigest::finish() {
  std::array<std::uint8_t, CryptoPP::SHA256::DIGESTSIZE> digest{};
  hash_.Final(digest.data());
  return FileState{std::exchange(size_, 0), toHexText(digest)};
}

std::optional<FileState> state_of_open_file(int descriptor) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  FileStateDigest digest;
  std::array<std::uint8_t, 1 << 16> block{};
  const bool whole = digest_rest(descriptor, digest, block);
  ::explicit_bzero(block.data(), block.size());  // the file may be a decrypted copy
  std::optional<FileState> state;
  if (whole) state = digest.finish();
  wipe_stack_below();
  return state;
}

std::optional<FileState> state_of_file(const std::filesystem::path& path) {
  // Non-blocking, so that a FIFO put in a file's place does not hold the reader.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return std::nullopt;
  std::optional<FileState> state = state_of_open_file(descriptor);
  ::close(descriptor);
  return state;
}

}  // namespace morva
