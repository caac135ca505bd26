// The vectorised inverse DCT, with its 32-bit fast path, 64-bit fallback and flat-block shortcut,
// against a plain 64-bit evaluation of the same transform, over the whole input range.
#include "imaging/inverse_dct.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <random>
#include <vector>

namespace morva::test {
namespace {

using Block = std::array<std::int16_t, 64>;
using Table = std::array<std::uint16_t, 64>;

// One 8-point pass of the fixed-point inverse DCT, with constants scaled by 8192. Outputs come out
// in natural order, pairing t10..t13 with the odd terms a3..a0.
void transform1d(const std::int64_t in[8], std::int64_t out[8]) {
  const std::int64_t z1 = (in[2] + in[6]) * 4433;
  const std::int64_t even2 = z1 - in[6] * 15137, even3 = z1 + in[2] * 6270;
  const std::int64_t even0 = (in[0] + in[4]) * 8192, even1 = (in[0] - in[4]) * 8192;
  const std::int64_t t10 = even0 + even3, t13 = even0 - even3, t11 = even1 + even2, t12 = even1 - even2;
  std::int64_t a0 = in[7], a1 = in[5], a2 = in[3], a3 = in[1];
  std::int64_t s1 = a0 + a3, s2 = a1 + a2, s3 = a0 + a2, s4 = a1 + a3;
  const std::int64_t s5 = (s3 + s4) * 9633;
  a0 *= 2446, a1 *= 16819, a2 *= 25172, a3 *= 12299;
  s1 *= -7373, s2 *= -20995, s3 = s3 * -16069 + s5, s4 = s4 * -3196 + s5;
  a0 += s1 + s3, a1 += s2 + s4, a2 += s2 + s3, a3 += s1 + s4;
  const std::int64_t result[8] = {t10 + a3, t11 + a2, t12 + a1, t13 + a0, t13 - a0, t12 - a1, t11 - a2, t10 - a3};
  std::copy(result, result + 8, out);
}

// The reference dequantises each row, transforms it and descales by 11 bits with rounding (+1024).
// It then transforms the columns and descales by 18 bits with rounding, adding the +128 level
// shift before the shift, and clamps to 0..255. For a flat block with DC 576 and step 1: rows give
// 576 × 8192 / 2048 = 2304, and columns give (2304 × 8192 + 128 × 2^18 + 2^17) >> 18 = 200.
std::array<std::uint8_t, 64> reference(const Block& coefficients, const Table& quant) {
  std::int64_t rows[64];
  for (int r = 0; r < 8; ++r) {
    std::int64_t in[8], out[8];
    for (int k = 0; k < 8; ++k) in[k] = std::int64_t{coefficients[8 * r + k]} * quant[8 * r + k];
    transform1d(in, out);
    for (int x = 0; x < 8; ++x) rows[8 * r + x] = (out[x] + 1024) >> 11;
  }
  std::array<std::uint8_t, 64> samples{};
  for (int x = 0; x < 8; ++x) {
    std::int64_t in[8], out[8];
    for (int k = 0; k < 8; ++k) in[k] = rows[8 * k + x];
    transform1d(in, out);
    for (int y = 0; y < 8; ++y) {
      samples[8 * y + x] =
          static_cast<std::uint8_t>(std::clamp<std::int64_t>((out[y] + (128 << 18) + (1 << 17)) >> 18, 0, 255));
    }
  }
  return samples;
}

TEST(InverseDct, MatchesPlainEvaluationAcrossTheWholeInputRange) {
  // A fixed seed keeps any mismatching block reproducible.
  std::mt19937 random(3);
  const auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  std::vector<std::pair<Block, Table>> blocks;
  for (int i = 0; i < 20000; ++i) {
    Block c{};
    Table q{};
    // The five input kinds take turns, 4000 blocks each.
    const int kind = i % 5;
    for (int k = 0; k < 64; ++k) {
      switch (kind) {
        case 0:  // photo-like: small steps, sparse coefficients
          q[k] = static_cast<std::uint16_t>(uniform(1, 40));
          c[k] = static_cast<std::int16_t>(uniform(0, 2) == 0 ? uniform(-300, 300) : 0);
          break;
        case 1:  // anything 16-bit
          q[k] = static_cast<std::uint16_t>(uniform(0, 65535));
          c[k] = static_cast<std::int16_t>(uniform(-32768, 32767));
          break;
        case 2:  // extremes only
          q[k] = uniform(0, 1) ? 65535 : 1;
          c[k] = static_cast<std::int16_t>(uniform(0, 2) == 0 ? 0 : uniform(0, 1) ? 32767 : -32768);
          break;
        case 3:  // around the 32-bit fast path's input limit
          q[k] = 1;
          c[k] = static_cast<std::int16_t>(uniform(0, 1) ? uniform(32000, 32767) : uniform(-32768, -32000));
          break;
        default:  // flat blocks with any DC
          q[k] = static_cast<std::uint16_t>(uniform(1, 65535));
          c[k] = static_cast<std::int16_t>(k == 0 ? uniform(-32768, 32767) : 0);
          break;
      }
    }
    blocks.emplace_back(c, q);
  }
  // Inputs at +-M with the signs of one output's weights drive that output to its largest
  // magnitude. Magnitudes straddle the 32-bit path's input limit and the points where 32 bits
  // would overflow: row-pass inputs directly, column-pass inputs as 4 x the DC of each row.
  for (int output = 0; output < 8; ++output) {
    // weights[k] is this output's response to a unit input at position k, found by transforming
    // unit vectors.
    std::int64_t weights[8];
    for (int k = 0; k < 8; ++k) {
      std::int64_t unit[8] = {}, response[8];
      unit[k] = 1;
      transform1d(unit, response);
      weights[k] = response[output];
    }
    const auto sign = [&](int k) { return weights[k] < 0 ? -1 : 1; };
    for (int magnitude : {32767, 32768, 35082, 40000, 65534}) {
      Block c{};
      Table q{};
      // Values above 32767 do not fit a coefficient, so a step of 2 reaches them: 65534 is 32767 ×
      // 2, and 40000 is 20000 × 2.
      q.fill(magnitude > 32767 ? 2 : 1);
      // Every row gets the same sign pattern by column, so every row pass meets the extreme input.
      for (int k = 0; k < 64; ++k) c[k] = static_cast<std::int16_t>(sign(k % 8) * magnitude / q[k]);
      blocks.emplace_back(c, q);
    }
    for (int dc : {8191, 8192, 8633, 9000, 16000}) {
      Block c{};
      Table q{};
      q.fill(1);
      // Only column 0 of each row is set. Its row pass turns dc into dc × 8192 / 2048 = 4 × dc, so
      // 8192 reaches 32768 at the column pass.
      for (int r = 0; r < 8; ++r) c[8 * r] = static_cast<std::int16_t>(sign(r) * dc);
      blocks.emplace_back(c, q);
    }
  }

  std::size_t mismatches = 0;
  for (const auto& [coefficients, quant] : blocks) {
    std::array<std::uint8_t, 64> samples{};
    imaging::inverseDctBlocks(coefficients.data(), 1, quant.data(), samples.data(), 8);
    // Counts blocks with any wrong sample; the comparison adds 0 or 1.
    mismatches += samples != reference(coefficients, quant);
  }
  EXPECT_EQ(mismatches, 0u);
}

TEST(InverseDct, LaysOutARowOfBlocksSideBySide) {
  // Three blocks with DCs -30, 10 and 50 and a coefficient at index 9 (row 1, column 1), all with
  // step 2.
  std::vector<std::int16_t> coefficients(3 * 64, 0);
  Table quant{};
  quant.fill(2);
  for (int b = 0; b < 3; ++b) {
    coefficients[64 * b] = static_cast<std::int16_t>(40 * b - 30);
    coefficients[64 * b + 9] = static_cast<std::int16_t>(15 + b);
  }
  // A stride of 29 leaves 5 padding bytes after the 24 output columns of each row. They are
  // pre-filled with 0xEE to show they are not written.
  const std::ptrdiff_t stride = 3 * 8 + 5;
  std::vector<std::uint8_t> out(8 * stride, 0xEE);
  imaging::inverseDctBlocks(coefficients.data(), 3, quant.data(), out.data(), stride);
  // Block b must land at columns 8b..8b+7 of each row and match its own reference.
  for (int b = 0; b < 3; ++b) {
    Block block{};
    std::copy(coefficients.begin() + 64 * b, coefficients.begin() + 64 * (b + 1), block.begin());
    const auto expected = reference(block, quant);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x)
        EXPECT_EQ(out[y * stride + 8 * b + x], expected[8 * y + x]) << b << " " << y << " " << x;
    }
  }
  for (int y = 0; y < 8; ++y) {
    for (int x = 24; x < stride; ++x) EXPECT_EQ(out[y * stride + x], 0xEE);  // padding untouched
  }
}

}  // namespace
}  // namespace morva::test
