#include "imaging/ycc_to_rgb.h"

#include <algorithm>

#include "imaging/vector_clones.h"

namespace morva::imaging {

namespace {

// The conversion terms are computed per pixel rather than looked up: the same integers as the
// tables, but free of gathers, so whole rows convert in vector registers.
inline std::uint8_t clampToByte(std::int32_t value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

}  // namespace

MORVA_AVX2_CLONE
void yccRowToRgb(const std::uint8_t* luma, const std::uint8_t* cb, const std::uint8_t* cr, std::uint8_t* rgb,
                 std::size_t width) {
  for (std::size_t x = 0; x < width; ++x) {
    const std::int32_t y = luma[x], kb = cb[x] - 128, kr = cr[x] - 128;
    rgb[3 * x] = clampToByte(y + ((91881 * kr + 32768) >> 16));
    rgb[3 * x + 1] = clampToByte(y + ((-46802 * kr + -22554 * kb + 32768) >> 16));
    rgb[3 * x + 2] = clampToByte(y + ((116130 * kb + 32768) >> 16));
  }
}

MORVA_AVX2_CLONE
void greyRowToRgb(const std::uint8_t* luma, std::uint8_t* rgb, std::size_t width) {
  for (std::size_t x = 0; x < width; ++x) rgb[3 * x] = rgb[3 * x + 1] = rgb[3 * x + 2] = luma[x];
}

}  // namespace morva::imaging
