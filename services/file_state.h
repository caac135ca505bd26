#pragma once

// Telling whether a file changed: its size and the SHA-256 digest of its
// bytes. Size and write time alone would miss an edit that keeps the size
// and lands within the time stamp's granularity. Where it matters which
// file a name holds, not only what it holds, its stamp tells that too.

#include <cryptopp/sha.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace morva {

struct FileState {
  std::uint64_t size = 0;
  std::string sha256;  // hexadecimal text
  bool operator==(const FileState&) const = default;
};

// Which file a name holds and when it was last written: a file put in its
// place, or one written again, has another stamp, even with the same bytes.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modifiedSeconds = 0;
  std::int64_t modifiedNanoseconds = 0;
  bool operator==(const FileStamp&) const = default;
};

// The state of bytes taken piece by piece, as they are written or read.
class FileStateDigest {
 public:
  void add(const std::uint8_t* data, std::size_t size);
  FileState finish();

 private:
  CryptoPP::SHA256 hash_;
  std::uint64_t size_ = 0;
};

// The stamp of the file open as `descriptor`; none when fstat fails.
std::optional<FileStamp> stamp_of_open_file(int descriptor);
// The stamp of what `name` names in the folder open as `folder`, a link at
// its end not followed; none when it names nothing.
std::optional<FileStamp> stamp_at(int folder, const std::filesystem::path& name);

// The state of the file open as `descriptor`, read from where the
// descriptor stands to the end; none when it is not a regular file or a
// read fails.
std::optional<FileState> state_of_open_file(int descriptor);

// The state of the regular file at `path`, a link at its end not followed;
// none when there is no such file or it cannot be read.
std::optional<FileState> state_of_file(const std::filesystem::path& path);

}  // namespace morva
