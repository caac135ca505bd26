/*
 * Scales a picture into an icon buffer, and each output pixel is the average of a 4x4 source
 * neighbourhood. fit_picture keeps the stored aspect ratio. It sizes the scaled picture by the
 * larger of the two stored-size ratios and resamples it to that size. It then copies it row by row
 * into the centre of a buffer filled with the transparent pixel.
 */
#include "services/icon_fitting.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace morva {

namespace {

// Bounds each side, so width times height stays far below any overflow of the pixel index.
constexpr std::int64_t LargestTarget = 4096;

void check_fit(const PixelImage& picture, std::int64_t width, std::int64_t height) {
  if (picture.width == 0 || picture.height == 0 || picture.pixels.empty())
    throw std::invalid_argument("cannot fit an empty picture");
  if (width < 1 || height < 1 || width > LargestTarget || height > LargestTarget)
    throw std::invalid_argument(fmt::format("cannot fit a picture into {}x{} pixels", width, height));
}

// Blue, green, red, alpha of one source pixel of the oriented picture.
std::array<double, 4> sample(const PixelImage& picture, std::int64_t column, std::int64_t row) {
  // Columns and rows out of range are clamped, so at an edge the neighbourhood repeats the border
  // pixel.
  const auto lastColumn = static_cast<std::int64_t>(picture.width) - 1;
  const auto lastRow = static_cast<std::int64_t>(picture.height) - 1;
  const auto x = static_cast<std::uint64_t>(std::clamp<std::int64_t>(column, 0, lastColumn));
  const auto y = static_cast<std::uint64_t>(std::clamp<std::int64_t>(row, 0, lastRow));
  const PixelImage::Rgb rgb = picture.pixelAt(y * picture.width + x);
  // Reordered so that index 0 is blue, which ends up in the lowest byte of the packed pixel.
  return {double(rgb[2]), double(rgb[1]), double(rgb[0]), 255.0};
}

std::uint32_t resampled_pixel(const PixelImage& picture, std::int64_t x, std::int64_t y, std::int64_t width,
                              std::int64_t height) {
  // Example: a 100 pixel wide picture into 64 columns maps x 10 to 10*100/64 = 15.625, so ix is
  // 15, fx is 0.625, and columns 14 to 17 are read.
  const double sx = double(x) * double(picture.width) / double(width);
  const double sy = double(y) * double(picture.height) / double(height);
  const auto ix = static_cast<std::int64_t>(sx);
  const auto iy = static_cast<std::int64_t>(sy);
  const double fx = sx - double(ix);
  const double fy = sy - double(iy);
  // The same weight goes to all 16 samples and cancels in the division, so the result is their
  // plain mean. Since fx and fy stay below 1, the weight is at least 0.0625 and the division is
  // never by zero.
  const double weight = (1.0 - 0.75 * fy) * (1.0 - 0.75 * fx);
  std::array<double, 4> sums{};
  std::array<double, 4> weights{};
  for (std::int64_t column = ix - 1; column <= ix + 2; ++column) {
    for (std::int64_t row = iy - 1; row <= iy + 2; ++row) {
      const std::array<double, 4> value = sample(picture, column, row);
      for (std::size_t b = 0; b < 4; ++b) {
        sums[b] += value[b] * weight;
        weights[b] += weight;
      }
    }
  }
  std::uint32_t pixel = 0;
  for (std::size_t b = 0; b < 4; ++b)
    pixel |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(sums[b] / weights[b])) << (8 * b);
  return pixel;
}

}  // namespace

IconImage resample_picture(const PixelImage& picture, std::int64_t width, std::int64_t height) {
  check_fit(picture, width, height);
  IconImage icon{std::vector<std::uint32_t>(static_cast<std::size_t>(width * height), 0), width, height};
  for (std::int64_t y = 0; y < height; ++y)
    for (std::int64_t x = 0; x < width; ++x)
      icon.pixels[static_cast<std::size_t>(y * width + x)] = resampled_pixel(picture, x, y, width, height);
  return icon;
}

IconImage fit_picture(const PixelImage& picture, std::int64_t width, std::int64_t height) {
  check_fit(picture, width, height);
  // Equal stored sides need no bars.
  if (picture.storedWidth == picture.storedHeight) return resample_picture(picture, width, height);

  IconImage icon{std::vector<std::uint32_t>(static_cast<std::size_t>(width * height), TransparentIconPixel), width,
                 height};
  const double u = double(picture.storedWidth) / double(width);
  const double v = double(picture.storedHeight) / double(height);
  std::int64_t scaledWidth = width;
  std::int64_t scaledHeight = height;
  std::int64_t dx = 0;
  std::int64_t dy = 0;
  // The larger ratio is the side that limits the scale. Example: stored 300x100 into 64x64 gives u
  // 4.6875 and v 1.5625, so scaledHeight is lround(21.33) = 21 and dy is lround(21.5) = 22.
  if (u > v) {
    scaledHeight = std::lround(double(picture.storedHeight) / u);
    dy = std::lround(double(height - scaledHeight) * 0.5);
  } else {
    scaledWidth = std::lround(double(picture.storedWidth) / v);
    dx = std::lround(double(width - scaledWidth) * 0.5);
  }
  // A sliver of a picture can round to nothing: only the bars remain.
  if (scaledWidth < 1 || scaledHeight < 1) return icon;
  const IconImage scaled = resample_picture(picture, scaledWidth, scaledHeight);
  for (std::int64_t y = 0; y < scaledHeight; ++y)
    std::copy_n(scaled.pixels.begin() + y * scaledWidth, scaledWidth, icon.pixels.begin() + (dy + y) * width + dx);
  return icon;
}

}  // namespace morva
