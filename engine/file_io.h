// Files for the encrypted-file pipelines: a reader that knows its size up
// front, and a writer whose file appears whole under its name or not at all,
// by way of a hidden temporary file beside it.
#pragma once

#include <time.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/byte_stream.h"

namespace morva {

// The bytes of a file as they stand when it is opened. Throws "No file to
// read." for an empty path, "Unable to open " + path + ": " + the system's
// reason, the "file_size" file-system error for what is not a regular file,
// and "Unable to read " + path + ": " + reason when reading fails. Reading the last byte also reads on to the end of
// the open file and compares its size and modification time with those at
// opening; a file that changed in between, such as one still being written,
// is refused with "<path> changed while it was read".
class FileSource final : public ByteSource {
 public:
  explicit FileSource(const std::string& path);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  std::uint64_t remaining() const override { return remaining_; }
  void read(std::uint8_t* data, std::size_t size) override;
  // The file's last-write time at opening, which the bytes read are of.
  const struct timespec& modified() const { return modified_; }

 private:
  void requireUnchanged();
  [[noreturn]] void failToRead(std::string_view reason) const;

  std::string path_;
  int fd_ = -1;
  std::uint64_t remaining_ = 0;
  std::uint64_t size_ = 0;
  struct timespec modified_ {};
};

// Creates a hidden owner-only temporary file beside the target, named
// ".NAME.XXXXXX.morvatmp" (NAME cut to keep within the name limit), and
// returns its open descriptor with `temporary` set to its path; -1 with
// errno set when it cannot be created. Such a file is complete only once it
// has been renamed to the target: one found under its temporary name belongs
// to a write in progress or to one that was interrupted.
int createTemporaryBeside(const std::filesystem::path& target, std::filesystem::path& temporary);

// Whether the temporary file is still open from createTemporaryBeside, in
// this process or another: its write is in progress, not interrupted.
bool isTemporaryFileInUse(const std::filesystem::path& temporary);

// createTemporaryBeside marks what it makes with an extended attribute, so
// that an unfinished file of the program's is told from another program's
// file of the same name form. A file system without user extended
// attributes keeps no mark: its files never count as the program's own.
bool hasUnfinishedMark(const std::filesystem::path& temporary);
// Takes the mark off a file that is about to take its name, link or not.
void clearUnfinishedMark(const std::filesystem::path& temporary);

// Whether a file name has the form that createTemporaryBeside gives.
bool isTemporaryFileName(std::string_view name);

// Writes all of the bytes, going on after interrupted and short writes.
// Returns 0, or the error number of the write that failed.
int writeAll(int fd, const std::uint8_t* data, std::size_t size);

// Writes into a hidden owner-only temporary file beside the target; commit()
// renames it over the target. Without commit() the temporary file is removed,
// so a failed operation leaves any earlier file of that name untouched.
class AtomicFileWriter final : public ByteSink {
 public:
  explicit AtomicFileWriter(const std::string& path);  // "Unable to create " + path + ": " + reason
  ~AtomicFileWriter() override;
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  using ByteSink::write;
  void write(const std::uint8_t* data, std::size_t size) override;  // "Unable to write " + path + ": " + reason
  // The last-write time the file is to have when it appears under its name.
  void setWriteTime(const struct timespec& time) { writeTime_ = time; }
  void commit();

 private:
  // "Unable to write " + path + ": " + the system's reason for the error number.
  [[noreturn]] void fail(int errorNumber);

  std::string path_;
  std::filesystem::path temporary_;
  int fd_ = -1;
  std::uint64_t written_ = 0;
  std::uint64_t writebackStart_ = 0;  // where the data not yet sent to the disk begins
  std::optional<struct timespec> writeTime_;
};

}  // namespace morva
