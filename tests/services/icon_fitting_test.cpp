/*
 * Checks fit_picture, which scales a PixelImage into an icon of a given size, keeps its aspect
 * ratio and fills the space left over with TransparentIconPixel bars. picture builds a source
 * image row by row from a colour function. at reads one packed icon pixel, and block_mean computes
 * the value expected wherever the scale is a whole number.
 */
#include "services/icon_fitting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace morva::test {
namespace {

using PixelOf = std::function<PixelImage::Rgb(std::uint64_t x, std::uint64_t y)>;

PixelImage picture(std::uint64_t width, std::uint64_t height, const PixelOf& pixelOf) {
  PixelImage image;
  image.storedWidth = width;
  image.storedHeight = height;
  // pixelCount is set by hand to width times height; pixels holds three bytes for each pixel, in
  // row-major order.
  image.pixelCount = width * height;
  for (std::uint64_t y = 0; y < height; ++y)
    for (std::uint64_t x = 0; x < width; ++x)
      for (const std::uint8_t byte : pixelOf(x, y)) image.pixels.push_back(byte);
  image.setOrientation(0);
  return image;
}

PixelImage::Rgb gradient(std::uint64_t x, std::uint64_t y) {
  // The casts wrap at 256, so for tall pictures such as the 100 x 300 one, y * 2 repeats.
  return {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y * 2), static_cast<std::uint8_t>(x ^ y)};
}

std::uint32_t at(const IconImage& icon, std::int64_t x, std::int64_t y) {
  // Pixels are stored row-major: pixel (3, 2) of a 128-wide icon is at index 2 * 128 + 3 = 259.
  return icon.pixels[static_cast<std::size_t>(y * icon.width + x)];
}

// The mean, truncated, of the 4 x 4 source pixels from (x - 1, y - 1), edges
// repeated, as blue-green-red-alpha: the output wherever the scale is a
// whole number, so that every sample weighs the same.
std::uint32_t block_mean(const PixelImage& image, std::int64_t x, std::int64_t y) {
  const auto lastColumn = static_cast<std::int64_t>(image.width) - 1;
  const auto lastRow = static_cast<std::int64_t>(image.height) - 1;
  std::array<unsigned, 3> sums{};
  for (std::int64_t column = x - 1; column <= x + 2; ++column)
    for (std::int64_t row = y - 1; row <= y + 2; ++row) {
      // Clamping repeats the edge pixels: for x = 0 the columns run from -1 to 2, and -1 becomes
      // 0, so column 0 is counted twice.
      const auto cx = static_cast<std::uint64_t>(std::clamp<std::int64_t>(column, 0, lastColumn));
      const auto cy = static_cast<std::uint64_t>(std::clamp<std::int64_t>(row, 0, lastRow));
      const auto rgb = image.pixelAt(cy * image.width + cx);
      for (int c = 0; c < 3; ++c) sums[c] += rgb[c];
    }
  // Packing puts blue in the low byte, then green, then red, then alpha 0xFF: red 10, green 200
  // and blue 33 give 0xFF0AC821.
  return (sums[2] / 16) | (sums[1] / 16) << 8 | (sums[0] / 16) << 16 | 0xFFu << 24;
}

TEST(IconFittingTest, AWidePictureIsCentredBetweenBarsWithExactPixels) {
  const PixelImage wide = picture(256, 128, gradient);
  const IconImage icon = fit_picture(wide, 128, 128);
  ASSERT_EQ(icon.pixels.size(), 128u * 128u);
  for (std::int64_t y = 0; y < 128; ++y)
    for (std::int64_t x = 0; x < 128; ++x) {
      const bool bar = y < 32 || y >= 96;
      // A 256 x 128 picture scales by 2 to 128 x 64, which leaves (128 - 64) / 2 = 32 bar rows
      // above and below; icon pixel (x, y) therefore maps to source (2x, 2(y - 32)).
      ASSERT_EQ(at(icon, x, y), bar ? TransparentIconPixel : block_mean(wide, 2 * x, 2 * (y - 32))) << x << "," << y;
    }
}

TEST(IconFittingTest, ATallPictureIsRoundedHalfAwayFromZero) {
  // v = 300 / 128, w = lround(100 / v) = 43, dx = lround(42.5) = 43.
  const IconImage icon = fit_picture(picture(100, 300, gradient), 128, 128);
  for (std::int64_t y = 0; y < 128; ++y)
    for (std::int64_t x = 0; x < 128; ++x)
      ASSERT_EQ(at(icon, x, y) == TransparentIconPixel, x < 43 || x >= 86) << x << "," << y;
}

TEST(IconFittingTest, ASquarePictureFillsTheWholeIcon) {
  // The sides cover a single pixel, enlargement, the exact size and a scale that is not a whole
  // number. Because the colour is uniform, any averaging yields that same colour.
  for (const std::uint64_t side : {1u, 7u, 128u, 300u}) {
    const PixelImage square = picture(side, side, [](auto, auto) { return PixelImage::Rgb{254, 0, 254}; });
    const IconImage icon = fit_picture(square, 128, 128);
    for (const std::uint32_t pixel : icon.pixels)
      ASSERT_EQ(pixel, 0xFFFE00FEu) << side;  // the bar colour, but opaque: no bar
  }
}

TEST(IconFittingTest, ASinglePixelIsEverySample) {
  const PixelImage one = picture(1, 1, [](auto, auto) { return PixelImage::Rgb{10, 200, 33}; });
  const IconImage icon = fit_picture(one, 128, 128);
  for (const std::uint32_t pixel : icon.pixels) ASSERT_EQ(pixel, 0xFF0AC821u);
}

TEST(IconFittingTest, ASliverKeepsOnlyTheBars) {
  // A 1000 x 1 picture scales to lround(128 / 1000) = 0 rows, so every row is a bar.
  const IconImage icon = fit_picture(picture(1000, 1, gradient), 128, 128);
  for (const std::uint32_t pixel : icon.pixels) ASSERT_EQ(pixel, TransparentIconPixel);
}

TEST(IconFittingTest, EmptyPicturesAndTargetsAreRefused) {
  EXPECT_THROW(fit_picture(PixelImage{}, 128, 128), std::invalid_argument);
  const PixelImage one = picture(1, 1, gradient);
  // A width of zero, a negative height and a width of 5000 are all refused.
  for (const auto& [width, height] : {std::pair{0, 128}, std::pair{128, -1}, std::pair{5000, 128}})
    EXPECT_THROW(fit_picture(one, width, height), std::invalid_argument);
}

}  // namespace
}  // namespace morva::test
