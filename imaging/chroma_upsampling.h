// Linear, centre-sited interpolation of subsampled chroma up to the full picture size.
//
// Both directions weigh two chroma samples 1:3 or 3:1, so a blended sample carries 4 times
// the chroma scale per subsampled direction; a direction that is not subsampled is scaled
// by 4 as well, and the final value is (sum + 8) >> 4. That equals (w0 C0 + w1 C1 + 2) >> 2
// for one subsampled direction and the four-sample (sum + 8) >> 4 for both.
#pragma once

#include <cstddef>
#include <cstdint>

namespace morva::imaging {

// Chroma of a vertically subsampled picture is held per row of minimum coded units
// (16 picture rows, 8 chroma rows). Chroma row n of MCU row m is stored row 8m + n.
struct ChromaRowBlend {
  std::uint64_t upperRow = 0;  // stored chroma row, weight upperWeight
  std::uint64_t lowerRow = 0;  // stored chroma row, weight lowerWeight
  int upperWeight = 0;
  int lowerWeight = 0;
};

// The MCU row whose chroma completes picture row y: its own, except that the last row of an
// MCU row (y mod 16 = 15) also needs the next MCU row's first chroma row, when another
// picture row follows.
std::uint64_t mcuRowCompleting(std::uint64_t y, std::uint64_t height);

// The chroma rows that picture row y of a vertically subsampled picture blends. With
// c0 = (y - 1) >> 1 and c1 = min(c0 + 1, height / 2 - 1), each is read at position (index mod 8)
// of the completing MCU row's chroma, except that c0 comes from the MCU row before when
// c0 >= 0, y mod 16 is 0 or 15 and at least two picture rows remain. Row 0 therefore blends
// chroma row 7 with row 0.
ChromaRowBlend verticalChromaBlend(std::uint64_t y, std::uint64_t height);

// blended[i] = upperWeight * upper[i] + lowerWeight * lower[i] (weights summing to 4).
void blendChromaRows(const std::uint8_t* upper, const std::uint8_t* lower, int upperWeight, int lowerWeight,
                     std::int16_t* blended, std::size_t count);

// Horizontally subsampled: picture column x blends chroma columns c0 = max((x - 1) >> 1, 0) and
// c1 = min(((x - 1) >> 1) + 1, width / 2 - 1) (never below 0) by 1:3 for even x, 3:1 for odd x.
// Reads blended[0 .. max(width / 2, 1) - 1].
void upsampleChromaColumns(const std::int16_t* blended, std::uint8_t* out, std::size_t width);

// Not horizontally subsampled: out[x] = (4 * blended[x] + 8) >> 4.
void finishChromaColumns(const std::int16_t* blended, std::uint8_t* out, std::size_t width);

}  // namespace morva::imaging
