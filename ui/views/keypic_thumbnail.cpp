#include "ui/views/keypic_thumbnail.h"

#include <fmt/format.h>

#include <stdexcept>

namespace morva {

namespace {

// Larger pictures are not thumbnails; the limit also keeps sizes in range.
constexpr std::int64_t MaxSide = 4096;

}  // namespace

QImage keypic_thumbnail(const IconImage& icon) {
  if (icon.width <= 0 || icon.height <= 0 || icon.width > MaxSide || icon.height > MaxSide ||
      icon.pixels.size() != static_cast<std::size_t>(icon.width * icon.height))
    throw std::invalid_argument(fmt::format("a keypic icon of {} x {} pixels cannot hold {} pixels", icon.width,
                                            icon.height, icon.pixels.size()));
  const int width = static_cast<int>(icon.width);
  const int height = static_cast<int>(icon.height);
  QImage image(width, height, QImage::Format_ARGB32);
  // An IconImage pixel read as a 32-bit value is 0xAARRGGBB, as in a QRgb.
  const std::uint32_t* pixel = icon.pixels.data();
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x, ++pixel) line[x] = *pixel == TransparentIconPixel ? 0u : (*pixel | 0xFF000000u);
  }
  return image;
}

}  // namespace morva
