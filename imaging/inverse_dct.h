// The integer inverse DCT that turns dequantised JPEG coefficients into samples.
#pragma once

#include <cstddef>
#include <cstdint>

namespace morva::imaging {

// Transforms `blockCount` consecutive 8x8 blocks of quantised coefficients (natural order,
// 64 per block) with one quantisation table (natural order). Block b's 8 rows of 8 samples go
// to out + 8 * b, rows `stride` bytes apart.
//
// Each block is dequantised, then transformed rows first, then columns, both with the
// Loeffler-Ligtenberg-Moschytz butterfly in 13-bit fixed point. Row results are rounded
// (x + 2^10) >> 11; column results are (x + 128 * 2^18 + 2^17) >> 18 clamped to 0..255.
// Results are exact for every input, as if computed with unbounded integers.
void inverseDctBlocks(const std::int16_t* coefficients, std::size_t blockCount, const std::uint16_t* quantTable,
                      std::uint8_t* out, std::ptrdiff_t stride);

}  // namespace morva::imaging
