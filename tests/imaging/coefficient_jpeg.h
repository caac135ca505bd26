// JPEG files written straight from chosen quantised coefficients (every quantisation step 1),
// so tests know each block's samples without trusting an encoder.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace morva::test {

using Block = std::array<std::int16_t, 64>;  // natural order

// One scan of a progressive script: components by index, spectral band, approximation bits.
struct Scan {
  std::vector<int> components;
  int firstCoefficient = 0;
  int lastCoefficient = 63;
  int previousBit = 0;
  int bit = 0;
};

struct CoefficientPicture {
  std::uint32_t width = 8;
  std::uint32_t height = 8;
  // Sampling factors per component: one entry for grey, three for YCbCr; other counts write
  // CMYK (4) or an unknown colour space.
  std::vector<std::pair<int, int>> sampling{{1, 1}, {1, 1}, {1, 1}};
  // Coefficients of the block at (blockRow, blockColumn) of a component, for every stored block.
  std::function<Block(int component, std::uint32_t blockRow, std::uint32_t blockColumn)> block;
  // Scans to write; empty for one interleaved sequential scan.
  std::vector<Scan> scans;
};

// Blocks per row and block rows of a component, as the decoder stores them.
std::uint32_t blocksWide(const CoefficientPicture& picture, int component);
std::uint32_t blocksHigh(const CoefficientPicture& picture, int component);

std::vector<std::uint8_t> writeCoefficientJpeg(const CoefficientPicture& picture);

// A block whose 64 samples all equal `value` (0..255).
Block flatBlock(int value);

}  // namespace morva::test
