// PNG through libspng as 8-bit RGB without transparency or gamma.
#include <gtest/gtest.h>
#include <spng.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "imaging/picture_decoder.h"

namespace morva::test {
namespace {

using imaging::DecodedPicture;
using Bytes = std::vector<std::uint8_t>;

// One picture for encodePng to write. The defaults give a 2 x 2, 8-bit truecolour picture, so a
// fixture needs 12 sample bytes unless its size, colour type or depth is changed.
struct PngFixture {
  std::uint32_t width = 2;
  std::uint32_t height = 2;
  std::uint8_t colourType = SPNG_COLOR_TYPE_TRUECOLOR;
  std::uint8_t bitDepth = 8;
  bool interlaced = false;
  Bytes samples;  // rows of packed samples, 16-bit ones in host order
  std::vector<spng_plte_entry> palette;
  bool transparentFirstEntry = false;
};

// Encodes the fixture into memory with libspng's encoder. A palette is set only when one is given,
// and transparentFirstEntry gives palette entry 0 an alpha of 0. A failed encode throws, so a
// broken fixture stops the test instead of handing the decoder empty bytes.
Bytes encodePng(const PngFixture& fixture) {
  // The context is owned with spng_ctx_free as deleter, so it is also released when the encode
  // failure throws.
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> context(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
  spng_ctx* png = context.get();
  spng_set_option(png, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr header{};
  header.width = fixture.width;
  header.height = fixture.height;
  header.bit_depth = fixture.bitDepth;
  header.color_type = fixture.colourType;
  header.interlace_method = fixture.interlaced ? SPNG_INTERLACE_ADAM7 : SPNG_INTERLACE_NONE;
  spng_set_ihdr(png, &header);
  if (!fixture.palette.empty()) {
    spng_plte plte{};
    plte.n_entries = static_cast<std::uint32_t>(fixture.palette.size());
    std::copy(fixture.palette.begin(), fixture.palette.end(), plte.entries);
    spng_set_plte(png, &plte);
  }
  if (fixture.transparentFirstEntry) {
    spng_trns trns{};
    trns.n_type3_entries = 1;
    trns.type3_alpha[0] = 0;
    spng_set_trns(png, &trns);
  }
  if (spng_encode_image(png, fixture.samples.data(), fixture.samples.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) != 0) {
    throw std::runtime_error("PNG encoding failed");
  }
  std::size_t size = 0;
  int error = 0;
  // The encoder's buffer is copied into the vector and then released with free, so the returned
  // bytes own their memory.
  auto* buffer = static_cast<std::uint8_t*>(spng_get_png_buffer(png, &size, &error));
  Bytes bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

// A refusal is recorded as a non-fatal failure, and the picture is still returned so that the
// caller's comparison reports its own mismatch too.
DecodedPicture decoded(const Bytes& png) {
  DecodedPicture picture;
  EXPECT_TRUE(imaging::decodePng(png, picture));
  return picture;
}

TEST(PngDecoder, GivesRgbBytesForEveryColourType) {
  PngFixture rgb;
  rgb.samples = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  EXPECT_EQ(decoded(encodePng(rgb)).rgb, rgb.samples);

  PngFixture rgba = rgb;  // alpha is dropped, not composited
  rgba.colourType = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  // Alpha 0 on the first pixel still yields 10, 20, 30, which shows that the colour is kept as
  // stored.
  rgba.samples = {10, 20, 30, 0, 40, 50, 60, 128, 70, 80, 90, 255, 100, 110, 120, 1};
  EXPECT_EQ(decoded(encodePng(rgba)).rgb, (Bytes{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120}));

  PngFixture palette;  // a transparent palette entry keeps its colour
  palette.colourType = SPNG_COLOR_TYPE_INDEXED;
  palette.palette = {{200, 0, 0, 255}, {0, 150, 0, 255}, {0, 0, 100, 255}, {9, 8, 7, 255}};
  palette.transparentFirstEntry = true;
  // The indices 3, 0, 1, 2 pick palette entries in that order, so entry 0 comes out second as 200,
  // 0, 0 even though its alpha is 0.
  palette.samples = {3, 0, 1, 2};
  EXPECT_EQ(decoded(encodePng(palette)).rgb, (Bytes{9, 8, 7, 200, 0, 0, 0, 150, 0, 0, 0, 100}));

  PngFixture grey;
  grey.colourType = SPNG_COLOR_TYPE_GRAYSCALE;
  grey.samples = {0, 77, 128, 255};
  EXPECT_EQ(decoded(encodePng(grey)).rgb, (Bytes{0, 0, 0, 77, 77, 77, 128, 128, 128, 255, 255, 255}));

  PngFixture bits;  // 1-bit grey: two pixels per row, in the top bits of each row's byte
  bits.colourType = SPNG_COLOR_TYPE_GRAYSCALE;
  bits.bitDepth = 1;
  // 0x80 sets only the first pixel's bit, giving white then black in row 0. 0x40 sets only the
  // second, giving black then white in row 1.
  bits.samples = {0x80, 0x40};
  EXPECT_EQ(decoded(encodePng(bits)).rgb, (Bytes{255, 255, 255, 0, 0, 0, 0, 0, 0, 255, 255, 255}));

  PngFixture deep = rgb;  // 16-bit samples keep their high byte
  deep.bitDepth = 16;
  deep.samples.clear();
  // Each value is stored with memcpy in host byte order, as the fixture's samples comment states.
  // 0x1234 must decode to 0x12 and 0xFE01 to 0xFE.
  for (std::uint16_t value : {0x1234, 0xABCD, 0x00FF, 0xFF00, 0x8080, 0x7F7F, 1, 2, 3, 0xFFFF, 0xFE01, 0x0100}) {
    deep.samples.resize(deep.samples.size() + 2);
    std::memcpy(deep.samples.data() + deep.samples.size() - 2, &value, 2);
  }
  EXPECT_EQ(decoded(encodePng(deep)).rgb, (Bytes{0x12, 0xAB, 0x00, 0xFF, 0x80, 0x7F, 0, 0, 0, 0xFF, 0xFE, 0x01}));
}

TEST(PngDecoder, InterlacedAndPlainGiveTheSamePixels) {
  PngFixture plain;
  plain.width = 13;
  plain.height = 11;
  // The formula gives varied bytes wrapped to 8 bits. For example, i = 7 gives 259 + 1 = 260,
  // which is stored as 4.
  for (std::uint32_t i = 0; i < 13 * 11 * 3; ++i) plain.samples.push_back(static_cast<std::uint8_t>(i * 37 + i / 7));
  PngFixture interlaced = plain;
  interlaced.interlaced = true;
  // 13 and 11 are not multiples of 8, so the Adam7 passes end in partial blocks. These pixels must
  // still land where the plain rows put them.
  const DecodedPicture picture = decoded(encodePng(interlaced));
  EXPECT_EQ(picture.width, 13u);
  EXPECT_EQ(picture.height, 11u);
  EXPECT_EQ(picture.rgb, plain.samples);
  EXPECT_GT(picture.decodeNanos, 0);
}

// Sets IHDR's width and height and fixes its CRC.
Bytes withHeaderSize(Bytes png, std::uint32_t width, std::uint32_t height) {
  // Width and height are written big-endian into bytes 16 to 23, where PNG puts them after the
  // 8-byte signature, the chunk length and the IHDR type.
  for (int i = 0; i < 4; ++i) {
    png[16 + i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
    png[20 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
  }
  // The PNG chunk CRC-32 is computed over bytes 12 to 28, the chunk type and its 13 header bytes,
  // and stored big-endian at 29 to 32. Without it the decoder would reject the checksum instead of
  // the new size.
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::size_t i = 12; i < 29; ++i) {
    crc ^= png[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  crc = ~crc;
  for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  return png;
}

TEST(PngDecoder, FailsCleanlyOnBadData) {
  PngFixture fixture;
  fixture.width = 64;
  fixture.height = 64;
  fixture.samples.assign(64 * 64 * 3, 0);
  // i * i wrapped to 8 bits gives pixel data that the encoder cannot squeeze into a few bytes, so
  // cutting it in half and corrupting bytes both hit real image data.
  for (std::size_t i = 0; i < fixture.samples.size(); ++i) fixture.samples[i] = static_cast<std::uint8_t>(i * i);
  const Bytes good = encodePng(fixture);
  Bytes badHeaderCrc = good;
  // Byte 30 lies inside the IHDR CRC at 29 to 32, so only the checksum is wrong.
  badHeaderCrc[30] ^= 0x55;
  Bytes corruptData = good;
  // Bytes 60 to 89 lie past the signature and IHDR, which end at byte 33.
  for (std::size_t i = 60; i < 90; ++i) corruptData[i] ^= 0xA5;

  const std::vector<std::pair<const char*, Bytes>> cases{
      {"empty", {}},
      {"signature only", Bytes(good.begin(), good.begin() + 8)},
      {"cut inside the header", Bytes(good.begin(), good.begin() + 20)},
      {"cut inside the image data", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2))},
      {"header checksum wrong", badHeaderCrc},
      {"image data corrupt", corruptData},
      {"wider than 32768", withHeaderSize(good, 32769, 64)},
      {"huge picture from a few bytes", withHeaderSize(good, 30000, 30000)},
      {"not a PNG", Bytes(500, 0x89)},
  };
  // Every case must fail within two seconds. "huge picture from a few bytes" claims 30000 x 30000
  // pixels while the data holds 64 x 64, so the decoder must fail without spending time or memory
  // on the claimed size.
  for (const auto& [name, png] : cases) {
    DecodedPicture picture;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(imaging::decodePng(png, picture)) << name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << name;
    // A failure leaves the picture fully cleared, including the decode time.
    EXPECT_TRUE(picture.rgb.empty() && picture.width == 0 && picture.height == 0 && picture.decodeNanos == 0) << name;
  }
}

}  // namespace
}  // namespace morva::test
