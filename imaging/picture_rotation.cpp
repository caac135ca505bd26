#include "imaging/picture_rotation.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace morva::imaging {

namespace {

void turnHalf(DecodedPicture& picture) {
  std::uint8_t* pixels = picture.rgb.data();
  const std::size_t count = picture.rgb.size() / 3;
  for (std::size_t front = 0, back = count - 1; front < back; ++front, --back) {
    std::swap_ranges(pixels + 3 * front, pixels + 3 * front + 3, pixels + 3 * back);
  }
}

// Output pixel (row, column) of the turned picture comes from stored pixel `source(row, column)`.
template <class Source>
void turnQuarter(DecodedPicture& picture, Source source) {
  const std::uint64_t turnedWidth = picture.height, turnedHeight = picture.width;
  std::vector<std::uint8_t> turned(picture.rgb.size());
  std::uint8_t* out = turned.data();
  for (std::uint64_t row = 0; row < turnedHeight; ++row) {
    for (std::uint64_t column = 0; column < turnedWidth; ++column, out += 3) {
      std::memcpy(out, picture.rgb.data() + 3 * source(row, column), 3);
    }
  }
  picture.rgb = std::move(turned);
  picture.width = turnedWidth;
  picture.height = turnedHeight;
}

}  // namespace

bool turnsPicture(std::uint16_t orientation) { return orientation == 3 || orientation == 6 || orientation == 8; }

void applyExifOrientation(DecodedPicture& picture, std::uint16_t orientation) {
  if (picture.rgb.empty()) return;
  const std::uint64_t width = picture.width, height = picture.height;
  switch (orientation) {
    case 3: turnHalf(picture); break;
    case 6:  // clockwise: the top row comes from the left column, read bottom to top
      turnQuarter(picture,
                  [&](std::uint64_t row, std::uint64_t column) { return (height - 1 - column) * width + row; });
      break;
    case 8:  // counter-clockwise: the top row comes from the right column, read top to bottom
      turnQuarter(picture, [&](std::uint64_t row, std::uint64_t column) { return column * width + (width - 1 - row); });
      break;
    default: break;
  }
}

}  // namespace morva::imaging
