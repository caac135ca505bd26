// Byte sources and sinks: the encrypted-file pipelines stream through these
// so a file of any size passes with a small, flat memory use.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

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

// Takes bytes and keeps none: for a check that only needs the bytes to pass.
class DiscardingSink final : public ByteSink {
 public:
  using ByteSink::write;
  void write(const std::uint8_t*, std::size_t) override {}
};

// Sees each piece of a stream as it passes (a digest of what is written,
// say), without keeping it.
using ByteTap = std::function<void(const std::uint8_t* data, std::size_t size)>;

// Writes into another sink and shows each piece to a tap on the way.
class TappedSink final : public ByteSink {
 public:
  TappedSink(ByteSink& sink, ByteTap tap) : sink_(sink), tap_(std::move(tap)) {}
  using ByteSink::write;
  void write(const std::uint8_t* data, std::size_t size) override {
    sink_.write(data, size);
    tap_(data, size);
  }

 private:
  ByteSink& sink_;
  ByteTap tap_;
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

// What the caller of a long stream may see and do while it runs: both are
// optional and are called on the streaming thread, once per chunk.
struct StreamWatch {
  // Told the bytes of each chunk once it has passed.
  std::function<void(std::uint64_t)> progressed;
  // Asked before each chunk; true ends the stream with StreamStopped.
  std::function<bool()> stopRequested;
};

// A stream ended because its watcher asked it to stop.
class StreamStopped : public std::runtime_error {
 public:
  StreamStopped() : std::runtime_error("Stopped on request") {}
};

// Passes the next `count` bytes of the source to the sink in bounded chunks,
// through a buffer that is wiped afterwards.
void pump(ByteSource& source, std::uint64_t count, ByteSink& sink, const StreamWatch& watch = {});

}  // namespace morva
