// Arbitrary bytes as a PNG file held in memory. The decoder refuses a chunk whose CRC does not
// match, so nearly every changed input would end at its first chunk: the harness writes the
// right CRC into every chunk it can walk before decoding, letting changes reach the decoding.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/picture_check.h"
#include "imaging/picture_decoder.h"
#include "imaging/picture_limits.h"

namespace {

// CRC-32 of the PNG chunks (polynomial 0xEDB88320, reflected).
std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> entries{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      entries[n] = c;
    }
    return entries;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

std::uint32_t readBigEndian(const std::uint8_t* at) {
  return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 | at[3];
}

// Chunks after the 8-byte signature: length, type, data, CRC over type and data.
std::vector<std::uint8_t> withChunkCrcs(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> png(data, data + size);
  constexpr std::size_t kSignature = 8, kFraming = 12;
  for (std::size_t at = kSignature; at + kFraming <= png.size();) {
    const std::uint32_t length = readBigEndian(&png[at]);
    if (length > png.size() - at - kFraming) break;
    const std::uint32_t crc = crc32(&png[at + 4], 4 + std::size_t{length});
    std::uint8_t* field = &png[at + 8 + length];
    for (int shift = 24, i = 0; i < 4; shift -= 8, ++i) field[i] = static_cast<std::uint8_t>(crc >> shift);
    at += kFraming + length;
  }
  return png;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morva;
  imaging::DecodedPicture picture;
  const bool decoded = imaging::decodePng(withChunkCrcs(data, size), picture);
  fuzz::requireWholePictureOrNothing(decoded, picture);
  fuzz::require(picture.width <= imaging::kMaxPictureSide && picture.height <= imaging::kMaxPictureSide,
                "a decoded PNG is at most 32768 pixels each way");
  return 0;
}
