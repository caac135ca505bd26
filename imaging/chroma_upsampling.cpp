/*
 * Works out which stored chroma rows and weights each picture row blends, blends two rows into
 * 16-bit sums, then widens those sums across the columns. The vertical weights sum to 4 and the
 * horizontal ones (or finishChromaColumns' factor) to 4, giving the scale of 16 that the final
 * (sum + 8) >> 4 removes.
 */
#include "imaging/chroma_upsampling.h"

#include <algorithm>

#include "imaging/vector_clones.h"

namespace morva::imaging {

namespace {

constexpr std::uint64_t kRowsPerMcuRow = 16;
constexpr std::uint64_t kChromaRowsPerMcuRow = 8;

// The value of picture column x, by the rule in the header; `last` is the last chroma column read.
std::uint8_t columnSample(const std::int16_t* blended, std::int64_t x, std::int64_t last) {
  // Arithmetic shift: x = 0 gives -1, which the clamp below turns into chroma 0.
  const std::int64_t left = (x - 1) >> 1;
  const std::int64_t c0 = std::max<std::int64_t>(left, 0);
  // A picture one pixel wide has `last` = -1; its only chroma column, 0, stands in.
  const std::int64_t c1 = std::max<std::int64_t>(std::min(left + 1, last), 0);
  const int w0 = (x % 2 == 0) ? 1 : 3;
  return static_cast<std::uint8_t>((w0 * blended[c0] + (4 - w0) * blended[c1] + 8) >> 4);
}

}  // namespace

std::uint64_t mcuRowCompleting(std::uint64_t y, std::uint64_t height) {
  const std::uint64_t own = y / kRowsPerMcuRow;
  // Example: y = 15 with height 20 needs MCU row 1; with height 16 it is the last row and stays in
  // MCU row 0.
  return (y % kRowsPerMcuRow == kRowsPerMcuRow - 1 && y + 1 < height) ? own + 1 : own;
}

ChromaRowBlend verticalChromaBlend(std::uint64_t y, std::uint64_t height) {
  const std::int64_t c0 = (static_cast<std::int64_t>(y) - 1) >> 1;
  const std::int64_t c1 = std::min(c0 + 1, static_cast<std::int64_t>(height / 2) - 1);
  const std::uint64_t current = mcuRowCompleting(y, height);
  const std::uint64_t position = y % kRowsPerMcuRow;
  // Example: y = 15, height 40 gives c0 = 7 and c1 = 8; chroma 7 is read from MCU row 0 (stored
  // row 7) and chroma 8 from MCU row 1 (stored row 8), with weights 3 and 1.
  const bool upperFromPrevious = c0 >= 0 && (position == 0 || position == kRowsPerMcuRow - 1) && height - y >= 2;
  const std::uint64_t upperMcuRow = upperFromPrevious ? current - 1 : current;
  // index mod 8 in two's complement, so -1 reads position 7
  const auto slot = [](std::int64_t index) { return static_cast<std::uint64_t>(index & 7); };

  ChromaRowBlend blend;
  blend.upperRow = upperMcuRow * kChromaRowsPerMcuRow + slot(c0);
  blend.lowerRow = current * kChromaRowsPerMcuRow + slot(c1);
  blend.upperWeight = (y % 2 == 0) ? 1 : 3;
  blend.lowerWeight = 4 - blend.upperWeight;
  return blend;
}

MORVA_AVX2_CLONE
void blendChromaRows(const std::uint8_t* upper, const std::uint8_t* lower, int upperWeight, int lowerWeight,
                     std::int16_t* blended, std::size_t count) {
  const auto wu = static_cast<std::int16_t>(upperWeight), wl = static_cast<std::int16_t>(lowerWeight);
  for (std::size_t i = 0; i < count; ++i) {
    // Sums reach at most 4 * 255 = 1020, well within 16 bits.
    blended[i] = static_cast<std::int16_t>(wu * upper[i] + wl * lower[i]);
  }
}

MORVA_AVX2_CLONE
void upsampleChromaColumns(const std::int16_t* blended, std::uint8_t* out, std::size_t width) {
  const auto w = static_cast<std::int64_t>(width);
  const std::int64_t last = w / 2 - 1;
  out[0] = columnSample(blended, 0, last);
  // Columns 2j+1 and 2j+2 both blend chroma j and j+1; the clamp cannot bite while j + 1 <= last.
  const auto pairs = static_cast<std::size_t>(std::max<std::int64_t>(last, 0));
  for (std::size_t j = 0; j < pairs; ++j) {
    const int a = blended[j], b = blended[j + 1];
    out[2 * j + 1] = static_cast<std::uint8_t>((3 * a + b + 8) >> 4);
    out[2 * j + 2] = static_cast<std::uint8_t>((a + 3 * b + 8) >> 4);
  }
  // Covers the columns the pairs did not reach, where c1 is clamped. Width 5 gives last = 1: one
  // pair writes columns 1 and 2, and this loop writes columns 3 and 4, both from chroma 1 alone.
  // Width 1 writes only out[0].
  for (std::int64_t x = std::max<std::int64_t>(2 * last + 1, 1); x < w; ++x) out[x] = columnSample(blended, x, last);
}

MORVA_AVX2_CLONE
void finishChromaColumns(const std::int16_t* blended, std::uint8_t* out, std::size_t width) {
  for (std::size_t x = 0; x < width; ++x) out[x] = static_cast<std::uint8_t>((4 * blended[x] + 8) >> 4);
}

}  // namespace morva::imaging
