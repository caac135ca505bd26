// Byte sources and sinks: the encrypted-file pipelines stream through these
// so a file of any size passes with a small, flat memory use.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/secret_bytes.h"

namespace morva {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void write(const std::uint8_t* data, std::size_t size) = 0;
  void write(std::string_view text) { write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()); }
};

// Appends to a string. The string grows by new buffers into which the bytes
// are copied; each buffer it leaves is wiped, since the bytes may be plaintext.
class StringSink final : public ByteSink {
 public:
  explicit StringSink(std::string& target) : target_(target) {}
  using ByteSink::write;
  void write(const std::uint8_t* data, std::size_t size) override;

 private:
  std::string& target_;
};

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Bytes not yet read.
  virtual std::uint64_t remaining() const = 0;
  // Reads exactly `size` bytes (at most remaining()) or throws.
  virtual void read(std::uint8_t* data, std::size_t size) = 0;
};

class StringSource final : public ByteSource {
 public:
  explicit StringSource(std::string bytes) : bytes_(std::move(bytes)) {}
  // The bytes may be plaintext.
  ~StringSource() override { wipeText(bytes_); }
  StringSource(const StringSource&) = delete;
  StringSource& operator=(const StringSource&) = delete;
  std::uint64_t remaining() const override { return bytes_.size() - offset_; }
  void read(std::uint8_t* data, std::size_t size) override {
    std::memcpy(data, bytes_.data() + offset_, size);
    offset_ += size;
  }

 private:
  std::string bytes_;
  std::size_t offset_ = 0;
};

// Passes the next `count` bytes of the source to the sink in bounded chunks,
// through a buffer that is wiped afterwards.
void pump(ByteSource& source, std::uint64_t count, ByteSink& sink);

}  // namespace morva
