// Files for the encrypted-file pipelines: a reader that knows its size up
// front, and a writer whose file appears whole under its name or not at all.
#pragma once

#include <filesystem>
#include <string>

#include "engine/byte_stream.h"

namespace morva {

// Throws "No file to read." for an empty path, "Unable to open " + path,
// the "file_size" file-system error, and "Unable to read " + path on a short read.
class FileSource final : public ByteSource {
 public:
  explicit FileSource(const std::string& path);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  std::uint64_t remaining() const override { return remaining_; }
  void read(std::uint8_t* data, std::size_t size) override;

 private:
  std::string path_;
  int fd_ = -1;
  std::uint64_t remaining_ = 0;
};

// Writes into a hidden owner-only temporary file beside the target; commit()
// renames it over the target. Without commit() the temporary file is removed,
// so a failed operation leaves any earlier file of that name untouched.
class AtomicFileWriter final : public ByteSink {
 public:
  static constexpr const char* kTemporarySuffix = ".morvatmp";

  explicit AtomicFileWriter(const std::string& path);  // "Unable to create " + path
  ~AtomicFileWriter() override;
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  using ByteSink::write;
  void write(const std::uint8_t* data, std::size_t size) override;  // "Unable to write " + path
  void commit();

 private:
  void fail();

  std::string path_;
  std::filesystem::path temporary_;
  int fd_ = -1;
};

}  // namespace morva
