// PNG through libspng, from memory, to 8-bit RGB with no decode flags.
#include <spng.h>

#include <memory>

#include "imaging/picture_decoder.h"
#include "imaging/picture_limits.h"
#include "imaging/stopwatch.h"

namespace morva::imaging {

namespace {

struct ContextDeleter {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using PngContext = std::unique_ptr<spng_ctx, ContextDeleter>;

// Ancillary chunks (text, profiles), and what the library inflates from them, are capped at
// this many bytes each and in total; the pixels never depend on them.
constexpr std::size_t kChunkLimit = 64u << 20;

// DEFLATE codes at best 258 bytes in 2 bits, so `compressedBytes` can never inflate to more
// than 1032 bytes each (plus one match). A header claiming more pixel data than that is
// refused before the output is allocated.
bool pixelDataCanFit(const spng_ihdr& header, std::size_t compressedBytes) {
  int channels = 1;  // grey and palette
  if (header.color_type == SPNG_COLOR_TYPE_TRUECOLOR) channels = 3;
  if (header.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA) channels = 2;
  if (header.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA) channels = 4;
  const std::uint64_t pixelBits =
      std::uint64_t{header.width} * header.height * static_cast<std::uint64_t>(channels * header.bit_depth);
  return pixelBits / 8 <= std::uint64_t{compressedBytes} * 1032 + 258;
}

bool decodeInto(std::span<const std::uint8_t> file, DecodedPicture& out) {
  PngContext context(spng_ctx_new(0));
  if (!context) return false;
  spng_ctx* png = context.get();
  if (spng_set_image_limits(png, kMaxPictureSide, kMaxPictureSide) != 0) return false;
  if (spng_set_chunk_limits(png, kChunkLimit, kChunkLimit) != 0) return false;
  if (spng_set_png_buffer(png, file.data(), file.size()) != 0) return false;

  spng_ihdr header{};
  if (spng_get_ihdr(png, &header) != 0) return false;
  if (!pixelDataCanFit(header, file.size())) return false;
  // Both sides are at most kMaxPictureSide, so width x height x 3 cannot overflow 64 bits.
  const std::uint64_t size = std::uint64_t{header.width} * header.height * 3;
  std::size_t librarySize = 0;
  if (spng_decoded_image_size(png, SPNG_FMT_RGB8, &librarySize) != 0 || librarySize != size) return false;

  out.rgb.resize(size);
  if (spng_decode_image(png, out.rgb.data(), out.rgb.size(), SPNG_FMT_RGB8, 0) != 0) return false;
  out.width = header.width;
  out.height = header.height;
  return true;
}

}  // namespace

bool decodePng(std::span<const std::uint8_t> file, DecodedPicture& out) {
  out = {};
  const Stopwatch clock;
  if (!decodeInto(file, out)) {
    out = {};
    return false;
  }
  out.decodeNanos = clock.elapsedNanos();
  return true;
}

}  // namespace morva::imaging
