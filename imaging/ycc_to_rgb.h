// Colour conversion of full-size sample rows to RGB bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace morva::imaging {

// With k = Cb - 128 or Cr - 128, the 16-bit fixed-point terms
//   Cr to red   (91881 k + 32768) >> 16      Cb to blue (116130 k + 32768) >> 16
//   Cr to green -46802 k                     Cb to green -22554 k + 32768
// give red = Y + Cr-to-red, green = Y + ((Cr-to-green + Cb-to-green) >> 16), blue = Y + Cb-to-blue,
// each clamped to 0..255 (shifts are arithmetic).
void yccRowToRgb(const std::uint8_t* luma, const std::uint8_t* cb, const std::uint8_t* cr, std::uint8_t* rgb,
                 std::size_t width);

// Grey: red = green = blue = Y.
void greyRowToRgb(const std::uint8_t* luma, std::uint8_t* rgb, std::size_t width);

}  // namespace morva::imaging
