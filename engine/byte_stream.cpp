#include "engine/byte_stream.h"

#include <vector>

namespace morva {
namespace {

constexpr std::size_t kChunk = 1 << 20;

}  // namespace

void pump(ByteSource& source, std::uint64_t count, ByteSink& sink) {
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(count, kChunk)));
  while (count > 0) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, buffer.size()));
    source.read(buffer.data(), n);
    sink.write(buffer.data(), n);
    count -= n;
  }
}

}  // namespace morva
