// The row conversion computes the table terms per pixel; every (Y, Cb, Cr) must match the tables.
#include "imaging/ycc_to_rgb.h"

#include <gtest/gtest.h>

#include <vector>

#include "ycc_reference.h"

namespace morva::test {
namespace {

TEST(YccToRgb, EveryLumaAndChromaCombinationMatchesTheTables) {
  std::vector<std::uint8_t> luma(65536), cb(65536), cr(65536), rgb(3 * 65536);
  for (int i = 0; i < 65536; ++i) {
    cb[i] = static_cast<std::uint8_t>(i & 0xFF);
    cr[i] = static_cast<std::uint8_t>(i >> 8);
  }
  std::size_t mismatches = 0;
  for (int y = 0; y < 256; ++y) {
    std::fill(luma.begin(), luma.end(), static_cast<std::uint8_t>(y));
    imaging::yccRowToRgb(luma.data(), cb.data(), cr.data(), rgb.data(), luma.size());
    for (int i = 0; i < 65536; ++i) {
      const auto expected = yccToRgb(y, cb[i], cr[i]);
      mismatches += !std::equal(expected.begin(), expected.end(), rgb.begin() + 3 * i);
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

}  // namespace
}  // namespace morva::test
