// JPEG data that must not decode: truncated, corrupt, unsupported or absurd. Each fails cleanly
// with an empty picture, quickly and without large allocations.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "coefficient_jpeg.h"
#include "imaging/picture_decoder.h"
#include "jpeg_tools.h"
#include "test_pictures.h"

namespace morva::test {
namespace {

using imaging::DecodedPicture;
using Bytes = std::vector<std::uint8_t>;

// Each char of the file becomes one byte of the vector.
Bytes bytesOf(const std::string& path) {
  const std::string text = readFile(path);
  return {text.begin(), text.end()};
}

// Offset of the first marker `code` (0xFF, code) at or after `from`.
std::size_t findMarker(const Bytes& jpeg, std::uint8_t code, std::size_t from = 0) {
  // Stops one short of the end so jpeg[i + 1] stays in range. Raw byte pairs are matched without
  // parsing segments, so a matching pair inside a table also counts.
  for (std::size_t i = from; i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == code) return i;
  }
  // Throwing aborts the test, so a fixture without the expected marker is reported instead of
  // being edited at a wrong offset.
  throw std::runtime_error("marker not found");
}

std::size_t findLastMarker(const Bytes& jpeg, std::uint8_t code) {
  // The post-decrement makes size() - 2 the first offset examined, keeping i + 1 in range, and 0
  // the last.
  for (std::size_t i = jpeg.size() - 1; i-- > 0;) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == code) return i;
  }
  throw std::runtime_error("marker not found");
}

// Truncating at the last start-of-scan marker and appending an end-of-image marker gives a
// well-terminated file that lacks only the final scan.
Bytes cutBeforeLastScan(Bytes jpeg) {
  jpeg.resize(findLastMarker(jpeg, 0xDA));
  jpeg.insert(jpeg.end(), {0xFF, 0xD9});
  return jpeg;
}

Bytes withFrameSize(Bytes jpeg, std::uint16_t width, std::uint16_t height) {
  // In a baseline frame header, height and width follow the marker (2 bytes), the length (2) and
  // the precision (1), big-endian: width 32769 is written as 0x80, 0x01.
  const std::size_t frame = findMarker(jpeg, 0xC0);
  jpeg[frame + 5] = static_cast<std::uint8_t>(height >> 8);
  jpeg[frame + 6] = static_cast<std::uint8_t>(height & 0xFF);
  jpeg[frame + 7] = static_cast<std::uint8_t>(width >> 8);
  jpeg[frame + 8] = static_cast<std::uint8_t>(width & 0xFF);
  return jpeg;
}

Bytes inserted(Bytes jpeg, std::size_t at, const Bytes& extra) {
  // at must not exceed jpeg.size().
  jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(at), extra.begin(), extra.end());
  return jpeg;
}

// A progressive picture whose AC coefficients come one at a time per component, each refined in
// `steps` successive-approximation scans: 1 + 3 x 63 x steps scans in all.
Bytes progressiveInScans(int steps) {
  CoefficientPicture picture;
  picture.width = 16;
  picture.height = 16;
  // Coefficient 1 varies with block position: row 0, column 0 gives -12 and row 1, column 1 gives
  // 8 * 2 - 12 = 4.
  picture.block = [](int component, std::uint32_t row, std::uint32_t column) {
    Block block = flatBlock(60 + 50 * component);
    block[1] = static_cast<std::int16_t>(8 * (row + column) - 12);
    block[8] = -20;
    return block;
  };
  // The first scan carries the DC coefficients of all three components together.
  picture.scans.push_back(Scan{.components = {0, 1, 2}, .lastCoefficient = 0});
  for (int component = 0; component < 3; ++component) {
    for (int k = 1; k < 64; ++k) {
      // The first scan of a coefficient has previousBit 0; each later one names the bit just sent.
      // For steps 3 the pairs are (0, 2), (2, 1), (1, 0).
      for (int bit = steps - 1; bit >= 0; --bit) {
        picture.scans.push_back(Scan{.components = {component},
                                     .firstCoefficient = k,
                                     .lastCoefficient = k,
                                     .previousBit = bit == steps - 1 ? 0 : bit + 1,
                                     .bit = bit});
      }
    }
  }
  return writeCoefficientJpeg(picture);
}

class JpegBadInput : public ::testing::Test {
 protected:
  // The 48x40 source is encoded as a baseline JPEG at quality 85; base_ is the valid file that
  // most cases below damage.
  void SetUp() override {
    writeNoisyPpm(dir_ / "source.ppm", 48, 40, 5);
    base_ = encode("-quality 85");
  }

  // Every call overwrites the same encoded.jpg, so the bytes are read back at once.
  Bytes encode(const std::string& options) {
    cjpeg(dir_ / "source.ppm", options, dir_ / "encoded.jpg");
    return bytesOf(dir_ / "encoded.jpg");
  }

  TempDir dir_;
  Bytes base_;
};

TEST_F(JpegBadInput, FailsCleanlyOnEveryCase) {
  // One component per scan, so cutting the last scan leaves component 2 with no data.
  writeFile(dir_ / "sequential.scans", "0;\n1;\n2;\n");
  Bytes corruptHuffman = base_;
  // A three-component scan header is 14 bytes from its marker on, so offset 20 lies 6 bytes into
  // the entropy-coded data.
  const std::size_t scan = findMarker(base_, 0xDA) + 20;
  // Writes 32 pairs, covering 64 bytes.
  for (std::size_t i = 0; i < 64; i += 2) {
    corruptHuffman[scan + i] = 0xFF;  // stuffed 0xFF bytes: a run of one-bits no Huffman code has
    corruptHuffman[scan + i + 1] = 0x00;
  }
  // Flat 24x16 pictures whose component count or sampling factors the decoder refuses.
  const auto coefficientPicture = [](std::vector<std::pair<int, int>> sampling) {
    CoefficientPicture picture;
    picture.width = 24;
    picture.height = 16;
    picture.sampling = std::move(sampling);
    picture.block = [](int, std::uint32_t, std::uint32_t) { return flatBlock(90); };
    return writeCoefficientJpeg(picture);
  };

  // Boundaries matter: progressiveInScans(3) writes 1 + 3 x 63 x 3 = 568 scans, and 4096 leading
  // bytes are refused here while 4095 are accepted in the next test.
  const std::vector<std::pair<const char*, Bytes>> cases{
      {"empty", {}},
      {"one byte", Bytes(1, 0xFF)},
      {"start-of-image marker only", {0xFF, 0xD8}},
      {"cut inside the header", Bytes(base_.begin(), base_.begin() + 40)},
      {"cut inside the scan", Bytes(base_.begin(), base_.begin() + static_cast<std::ptrdiff_t>(base_.size() * 3 / 5))},
      {"end-of-image marker missing", Bytes(base_.begin(), base_.end() - 2)},
      {"corrupt Huffman data", corruptHuffman},
      {"garbage between segments", inserted(base_, 2, {0x00, 0x13, 0x37})},
      {"arithmetic-conditioning marker", inserted(base_, 2, {0xFF, 0xCC, 0x00, 0x04, 0x00, 0x10})},
      {"arithmetic coding", encode("-arithmetic")},
      {"progression cut before its last scan", cutBeforeLastScan(encode("-progressive"))},
      {"sequential scans missing a component",
       cutBeforeLastScan(encode("-scans '" + (dir_ / "sequential.scans") + "'"))},
      {"more than 500 scans", progressiveInScans(3)},
      {"wider than 32768", withFrameSize(base_, 32769, 40)},
      {"no rows", withFrameSize(base_, 48, 0)},
      {"huge frame with a few bytes of data", withFrameSize(base_, 30000, 30000)},
      {"start-of-image after 4096 bytes", inserted(base_, 0, Bytes(4096, 0x20))},
      {"four components", coefficientPicture({{1, 1}, {1, 1}, {1, 1}, {1, 1}})},
      {"two components", coefficientPicture({{1, 1}, {1, 1}})},
      {"luma sampled four times across", coefficientPicture({{4, 1}, {1, 1}, {1, 1}})},
      {"subsampled chroma with finer chroma", coefficientPicture({{2, 2}, {2, 1}, {1, 1}})},
      {"not a JPEG", Bytes(1000, 0x42)},
  };
  for (const auto& [name, jpeg] : cases) {
    DecodedPicture picture;
    // Presetting a field lets the check below prove that a failed decode resets its output instead
    // of leaving it as it was.
    picture.width = 7;  // must be cleared
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(imaging::decodeJpeg(jpeg, picture)) << name;
    // A 30000x30000 frame declares 900 million pixels, so the time bound shows failure comes
    // without working through the declared size.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << name;
    EXPECT_TRUE(picture.rgb.empty() && picture.width == 0 && picture.height == 0) << name;
  }
}

TEST_F(JpegBadInput, AcceptsWhatSurroundsACompletePicture) {
  // Same coefficients as the baseline encode, only split into one DC scan and one full-band AC
  // scan per component with no successive approximation, so the pixels must match exactly.
  writeFile(dir_ / "spectral.scans", "0,1,2: 0-0, 0, 0;\n0: 1-63, 0, 0;\n1: 1-63, 0, 0;\n2: 1-63, 0, 0;\n");
  DecodedPicture reference;
  ASSERT_TRUE(imaging::decodeJpeg(base_, reference));

  Bytes trailing = base_;
  trailing.insert(trailing.end(), 300, 0xAB);
  // Leading bytes, trailing bytes and a different scan layout must all give the reference pixels
  // unchanged.
  const std::vector<std::pair<const char*, Bytes>> cases{
      {"100 bytes before the start-of-image marker", inserted(base_, 0, Bytes(100, 0x00))},
      {"start-of-image marker at offset 4095", inserted(base_, 0, Bytes(4095, 0x20))},
      {"bytes after the end-of-image marker", trailing},
      {"the same coefficients in progressive scans", encode("-quality 85 -scans '" + (dir_ / "spectral.scans") + "'")},
  };
  for (const auto& [name, jpeg] : cases) {
    DecodedPicture picture;
    ASSERT_TRUE(imaging::decodeJpeg(jpeg, picture)) << name;
    EXPECT_EQ(picture.rgb, reference.rgb) << name;
  }

  // 379 scans stay within the limit, and give the pixels of a single refinement step.
  DecodedPicture manyScans, fewScans;
  // steps 2 writes 1 + 3 x 63 x 2 = 379 scans and steps 1 writes 190.
  ASSERT_TRUE(imaging::decodeJpeg(progressiveInScans(2), manyScans));
  ASSERT_TRUE(imaging::decodeJpeg(progressiveInScans(1), fewScans));
  EXPECT_EQ(manyScans.rgb, fewScans.rgb);
}

}  // namespace
}  // namespace morva::test
