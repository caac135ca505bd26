// Chroma upsampling of 4:2:0, 4:2:2 (2x1) and vertical-only (1x2) pictures, on pictures written
// from chosen coefficients.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "coefficient_jpeg.h"
#include "imaging/picture_decoder.h"
#include "jpeg_tools.h"
#include "test_pictures.h"
#include "ycc_reference.h"

namespace morva::test {
namespace {

using imaging::DecodedPicture;

const std::vector<std::pair<int, int>> k420{{2, 2}, {1, 1}, {1, 1}};
const std::vector<std::pair<int, int>> k422{{2, 1}, {1, 1}, {1, 1}};
const std::vector<std::pair<int, int>> k440{{1, 2}, {1, 1}, {1, 1}};

DecodedPicture decoded(const std::vector<std::uint8_t>& jpeg) {
  DecodedPicture picture;
  EXPECT_TRUE(imaging::decodeJpeg(jpeg, picture));
  return picture;
}

// One component's stored samples, block padding included: the component's blocks written as a
// grey picture (grey decoding is checked against libjpeg in jpeg_reference_test).
struct Plane {
  std::uint64_t width = 0;
  std::vector<std::uint8_t> samples;
  int at(std::int64_t row, std::int64_t column) const {
    return samples.at(static_cast<std::size_t>(row) * width + static_cast<std::size_t>(column));
  }
};

Plane componentPlane(const CoefficientPicture& picture, int component) {
  CoefficientPicture grey;
  grey.width = 8 * blocksWide(picture, component);
  grey.height = 8 * blocksHigh(picture, component);
  grey.sampling = {{1, 1}};
  grey.block = [&](int, std::uint32_t row, std::uint32_t column) { return picture.block(component, row, column); };
  const DecodedPicture decodedGrey = decoded(writeCoefficientJpeg(grey));
  Plane plane;
  plane.width = decodedGrey.width;
  for (std::size_t i = 0; i < decodedGrey.rgb.size(); i += 3) plane.samples.push_back(decodedGrey.rgb[i]);
  return plane;
}

struct Tap {
  std::int64_t index;
  int weight;
};

// The upsampling rules evaluated for one sample at a time, straight from their statement.
std::vector<Tap> verticalTaps(bool subsampled, std::int64_t y, std::int64_t height) {
  if (!subsampled) return {{y, 4}};
  const std::int64_t c0 = (y - 1) >> 1;
  const std::int64_t c1 = std::min(c0 + 1, height / 2 - 1);
  const bool lastOfMcuRow = y % 16 == 15;
  const std::int64_t current = (lastOfMcuRow && y + 1 < height) ? y / 16 + 1 : y / 16;
  const bool upperFromPrevious = c0 >= 0 && (y % 16 == 0 || lastOfMcuRow) && height - y >= 2;
  const std::int64_t upperMcuRow = upperFromPrevious ? current - 1 : current;
  const int upperWeight = y % 2 == 0 ? 1 : 3;
  return {{upperMcuRow * 8 + (c0 & 7), upperWeight}, {current * 8 + (c1 & 7), 4 - upperWeight}};
}

std::vector<Tap> horizontalTaps(bool subsampled, std::int64_t x, std::int64_t width) {
  if (!subsampled) return {{x, 4}};
  const std::int64_t c0 = std::max<std::int64_t>((x - 1) >> 1, 0);
  const std::int64_t c1 = std::max<std::int64_t>(std::min(((x - 1) >> 1) + 1, width / 2 - 1), 0);
  const int leftWeight = x % 2 == 0 ? 1 : 3;
  return {{c0, leftWeight}, {c1, 4 - leftWeight}};
}

DecodedPicture expectedPicture(const CoefficientPicture& picture) {
  const Plane luma = componentPlane(picture, 0), cb = componentPlane(picture, 1), cr = componentPlane(picture, 2);
  const bool horizontal = picture.sampling[0].first == 2, vertical = picture.sampling[0].second == 2;
  DecodedPicture expected;
  expected.width = picture.width;
  expected.height = picture.height;
  for (std::int64_t y = 0; y < picture.height; ++y) {
    for (std::int64_t x = 0; x < picture.width; ++x) {
      int sumCb = 0, sumCr = 0;
      for (const Tap& row : verticalTaps(vertical, y, picture.height)) {
        for (const Tap& column : horizontalTaps(horizontal, x, picture.width)) {
          sumCb += row.weight * column.weight * cb.at(row.index, column.index);
          sumCr += row.weight * column.weight * cr.at(row.index, column.index);
        }
      }
      const auto rgb = yccToRgb(luma.at(y, x), (sumCb + 8) >> 4, (sumCr + 8) >> 4);
      expected.rgb.insert(expected.rgb.end(), rgb.begin(), rgb.end());
    }
  }
  return expected;
}

// Flat blocks: luma 128 everywhere, Cr 128, Cb 100 in the first row of MCUs and 200 below.
CoefficientPicture twoToneChroma(std::uint32_t width, std::uint32_t height) {
  CoefficientPicture picture;
  picture.width = width;
  picture.height = height;
  picture.sampling = k420;
  picture.block = [](int component, std::uint32_t row, std::uint32_t) {
    if (component == 1) return flatBlock(row == 0 ? 100 : 200);
    return flatBlock(128);
  };
  return picture;
}

int blueOfRow(const DecodedPicture& picture, std::uint64_t y) { return picture.rgb[3 * picture.width * y + 2]; }

int blueFor(int cb) { return yccToRgb(128, cb, 128)[2]; }

TEST(JpegUpsampling, McuRowBoundaryRowsBlendBothMcuRows) {
  const DecodedPicture picture = decoded(writeCoefficientJpeg(twoToneChroma(16, 32)));
  // Row 15 is made with the next MCU row: 3 x chroma row 7 (100) + chroma row 8 (200).
  // Row 16: chroma row 7 (100) + 3 x chroma row 8 (200).
  for (std::uint64_t y = 0; y < 32; ++y) {
    const int cb = y < 15 ? 100 : y == 15 ? 125 : y == 16 ? 175 : 200;
    EXPECT_EQ(blueOfRow(picture, y), blueFor(cb)) << "row " << y;
  }
}

TEST(JpegUpsampling, LastRowAloneInItsMcuRowTakesItsOwnRowSeven) {
  // Height 17: chroma rows are clamped to 17 / 2 - 1 = 7, which the second MCU row holds at
  // position 7, so rows 15 and 16 read the second MCU row's row 7 (200) instead of chroma row 7.
  const DecodedPicture picture = decoded(writeCoefficientJpeg(twoToneChroma(16, 17)));
  EXPECT_EQ(blueOfRow(picture, 14), blueFor(100));
  EXPECT_EQ(blueOfRow(picture, 15), blueFor(125));
  EXPECT_EQ(blueOfRow(picture, 16), blueFor(200));
}

// Chroma that changes down the block (vertical frequency 1) or across it (horizontal frequency 1).
CoefficientPicture gradedChroma(std::uint32_t width, std::uint32_t height,
                                const std::vector<std::pair<int, int>>& sampling, int coefficient) {
  CoefficientPicture picture;
  picture.width = width;
  picture.height = height;
  picture.sampling = sampling;
  picture.block = [coefficient](int component, std::uint32_t, std::uint32_t) {
    Block block = flatBlock(128);
    if (component == 1) block[static_cast<std::size_t>(coefficient)] = 400;
    return block;
  };
  return picture;
}

TEST(JpegUpsampling, FirstRowBlendsChromaRowSevenWithRowZero) {
  const CoefficientPicture source = gradedChroma(16, 32, k420, 8);  // 8 = vertical frequency 1
  const Plane cb = componentPlane(source, 1);
  ASSERT_NE(cb.at(0, 0), cb.at(7, 0));
  const DecodedPicture picture = decoded(writeCoefficientJpeg(source));
  EXPECT_EQ(blueOfRow(picture, 0), blueFor((cb.at(7, 0) + 3 * cb.at(0, 0) + 2) >> 2));
}

TEST(JpegUpsampling, OddWidthNeverReadsTheLastChromaColumn) {
  const CoefficientPicture source = gradedChroma(5, 8, k422, 1);  // 1 = horizontal frequency 1
  const Plane cb = componentPlane(source, 1);
  ASSERT_NE(cb.at(0, 1), cb.at(0, 2));
  const DecodedPicture picture = decoded(writeCoefficientJpeg(source));
  // Column 4 would blend chroma columns 1 and 2; with 5 / 2 - 1 = 1 as the last column read,
  // both taps are column 1.
  EXPECT_EQ(picture.rgb[3 * 4 + 2], blueFor(cb.at(0, 1)));
}

TEST(JpegUpsampling, SinglePixelWideAndHighPicturesReadOnlyStoredChroma) {
  // Width 1 has no second chroma column to blend with; height 1 reads position 7 twice.
  for (const auto& [width, height] : {std::pair{1u, 20u}, std::pair{20u, 1u}, std::pair{1u, 1u}}) {
    const CoefficientPicture source = gradedChroma(width, height, k420, 9);
    const DecodedPicture picture = decoded(writeCoefficientJpeg(source));
    EXPECT_EQ(picture.rgb, expectedPicture(source).rgb) << width << "x" << height;
  }
}

// Busy low-frequency content in every block, at sizes around MCU boundaries.
TEST(JpegUpsampling, MatchesTheRulesForAllLayoutsAndSizes) {
  std::mt19937 random(5);
  for (const auto* sampling : {&k420, &k422, &k440}) {
    for (std::uint32_t width : {1u, 2u, 3u, 16u, 17u, 33u}) {
      for (std::uint32_t height : {1u, 2u, 15u, 16u, 17u, 18u, 31u, 32u, 33u, 47u}) {
        CoefficientPicture source;
        source.width = width;
        source.height = height;
        source.sampling = *sampling;
        const unsigned seed = random();
        source.block = [seed](int component, std::uint32_t row, std::uint32_t column) {
          std::mt19937 blockRandom(seed + 1009 * static_cast<unsigned>(component) + 101 * row + column);
          Block block = flatBlock(static_cast<int>(blockRandom() % 160) + 48);
          for (int k : {1, 2, 8, 9, 16, 17})
            block[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(static_cast<int>(blockRandom() % 241) - 120);
          return block;
        };
        const DecodedPicture picture = decoded(writeCoefficientJpeg(source));
        EXPECT_EQ(picture.rgb, expectedPicture(source).rgb)
            << sampling->front().first << "x" << sampling->front().second << " at " << width << "x" << height;
      }
    }
  }
}

// The rules interpolate as libjpeg's upsampling does, apart from rounding and edge rows.
TEST(JpegUpsampling, StaysCloseToLibjpegOnPhotos) {
  const TempDir dir;
  writeNoisyPpm(dir / "source.ppm", 67, 53, 3);
  for (const char* sampling : {"2x2", "2x1", "1x2"}) {
    cjpeg(dir / "source.ppm", std::string("-sample ") + sampling, dir / "photo.jpg");
    runTool(djpegPath() + " -dct int -outfile '" + (dir / "libjpeg.ppm") + "' '" + (dir / "photo.jpg") + "'");
    const DecodedPicture reference = readPnm(dir / "libjpeg.ppm");
    DecodedPicture ours;
    ASSERT_TRUE(imaging::decodePicture(dir / "photo.jpg", ours));
    ASSERT_EQ(ours.rgb.size(), reference.rgb.size());
    double difference = 0;
    for (std::size_t i = 0; i < ours.rgb.size(); ++i) difference += std::abs(ours.rgb[i] - reference.rgb[i]);
    EXPECT_LT(difference / static_cast<double>(ours.rgb.size()), 0.5) << sampling;
  }
}

}  // namespace
}  // namespace morva::test
