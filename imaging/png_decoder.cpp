// PNG through libspng, from memory, to 8-bit RGB with no decode flags.
#include <spng.h>

#include <memory>
#include <string>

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

// Sets out.failure where it returns false.
bool decodeInto(std::span<const std::uint8_t> file, DecodedPicture& out) {
  const auto failed = [&](int code) {
    out.failure = code == SPNG_IO_EOF ? std::string("truncated PNG")
                                      : std::string("damaged or unsupported PNG (") + spng_strerror(code) + ")";
    return false;
  };
  PngContext context(spng_ctx_new(0));
  if (!context) return failed(SPNG_EMEM);
  spng_ctx* png = context.get();
  if (const int code = spng_set_image_limits(png, kMaxPictureSide, kMaxPictureSide); code != 0) return failed(code);
  if (const int code = spng_set_chunk_limits(png, kChunkLimit, kChunkLimit); code != 0) return failed(code);
  if (const int code = spng_set_png_buffer(png, file.data(), file.size()); code != 0) return failed(code);

  spng_ihdr header{};
  if (const int code = spng_get_ihdr(png, &header); code != 0) return failed(code);
  if (!pixelDataCanFit(header, file.size())) return failed(SPNG_EIDAT_TOO_SHORT);
  // Both sides are at most kMaxPictureSide, so width x height x 3 cannot overflow 64 bits.
  const std::uint64_t size = std::uint64_t{header.width} * header.height * 3;
  std::size_t librarySize = 0;
  if (const int code = spng_decoded_image_size(png, SPNG_FMT_RGB8, &librarySize); code != 0) return failed(code);
  if (librarySize != size) return failed(SPNG_EOVERFLOW);

  out.rgb.resize(size);
  if (const int code = spng_decode_image(png, out.rgb.data(), out.rgb.size(), SPNG_FMT_RGB8, 0); code != 0)
    return failed(code);
  out.width = header.width;
  out.height = header.height;
  return true;
}

}  // namespace

bool decodePng(std::span<const std::uint8_t> file, DecodedPicture& out) {
  out = {};
  const Stopwatch clock;
  if (!decodeInto(file, out)) return emptiedAfterFailure(out);
  out.decodeNanos = clock.elapsedNanos();
  return true;
}

}  // namespace morva::imaging
