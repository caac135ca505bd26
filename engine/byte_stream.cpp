#include "engine/byte_stream.h"

namespace morva {
namespace {

// Small enough that the read buffer and a cipher layer's output buffer stay
// in the processor's cache between the read, the cipher and the write.
constexpr std::size_t kChunk = 1 << 18;

}  // namespace

void StringSink::write(const std::uint8_t* data, std::size_t size) {
  if (target_.capacity() - target_.size() < size) {
    std::string grown;
    grown.reserve(std::max(target_.size() + size, 2 * target_.capacity()));
    grown = target_;
    wipeText(target_);
    target_.swap(grown);
  }
  target_.append(reinterpret_cast<const char*>(data), size);
}

void pump(ByteSource& source, std::uint64_t count, ByteSink& sink, const StreamWatch& watch) {
  WipedBytes buffer(static_cast<std::size_t>(std::min<std::uint64_t>(count, kChunk)));
  while (count > 0) {
    if (watch.stopRequested && watch.stopRequested()) throw StreamStopped();
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, buffer.size()));
    source.read(buffer.data(), n);
    sink.write(buffer.data(), n);
    count -= n;
    if (watch.progressed) watch.progressed(n);
  }
}

}  // namespace morva
