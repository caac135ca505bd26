// RGB from Y, Cb and Cr through the 16-bit fixed-point tables, built entry by entry as defined.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace morva::test {

struct YccTables {
  std::array<std::int32_t, 256> crToRed{};
  std::array<std::int32_t, 256> cbToBlue{};
  std::array<std::int32_t, 256> crToGreen{};
  std::array<std::int32_t, 256> cbToGreen{};
};

// The tables are built once on first use and shared by every later call. 91881, 116130, 46802 and
// 22554 are the JFIF YCbCr coefficients scaled by 65536. For example, Cr 255 gives k 127 and
// crToRed (91881 × 127 + 32768) >> 16 = 178.
inline const YccTables& yccTables() {
  static const YccTables tables = [] {
    YccTables t;
    for (int value = 0; value < 256; ++value) {
      const std::int32_t k = value - 128;
      t.crToRed[value] = (91881 * k + 32768) >> 16;
      t.cbToBlue[value] = (116130 * k + 32768) >> 16;
      // The green terms stay unshifted, with the rounding half only in cbToGreen, so yccToRgb adds
      // both terms and rounds once with a single shift.
      t.crToGreen[value] = -46802 * k;
      t.cbToGreen[value] = -22554 * k + 32768;
    }
    return t;
  }();
  return tables;
}

inline std::array<std::uint8_t, 3> yccToRgb(int y, int cb, int cr) {
  const YccTables& t = yccTables();
  const auto clamp = [](std::int32_t v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); };
  return {clamp(y + t.crToRed[cr]), clamp(y + ((t.crToGreen[cr] + t.cbToGreen[cb]) >> 16)), clamp(y + t.cbToBlue[cb])};
}

}  // namespace morva::test
