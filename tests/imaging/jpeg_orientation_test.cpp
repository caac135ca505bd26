// EXIF orientation: half and quarter turns applied by the decoder, mirrored values ignored,
// malformed TIFF headers refused.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "imaging/picture_decoder.h"
#include "jpeg_tools.h"
#include "test_pictures.h"

namespace morva::test {
namespace {

using imaging::DecodedPicture;
using Bytes = std::vector<std::uint8_t>;

// One 12-byte directory entry; the defaults describe an orientation tag, type 3, count 1. Its
// value fills the first two bytes of the 4-byte value field.
struct Entry {
  std::uint16_t tag = 274;
  std::uint16_t type = 3;
  std::uint32_t count = 1;
  std::uint16_t value = 1;
};

// Defaults give a valid little-endian TIFF header with the directory straight after it at offset
// 8; each test case changes one field.
struct Exif {
  std::string byteOrder = "II";
  std::uint16_t magic = 42;
  std::uint32_t directoryOffset = 8;
  std::vector<Entry> entries;
  std::optional<std::uint16_t> declaredEntries;  // defaults to entries.size()

  // Offsets count from the TIFF header, which begins 6 bytes in, after the Exif identifier.
  Bytes payload() const {
    const bool big = byteOrder == "MM";
    Bytes out{'E', 'x', 'i', 'f', 0, 0};
    const std::size_t tiffStart = out.size();
    // Only "MM" selects big-endian; any other string, "IM" included, writes little-endian.
    const auto u16 = [&](std::uint16_t v) {
      out.push_back(static_cast<std::uint8_t>(big ? v >> 8 : v & 0xFF));
      out.push_back(static_cast<std::uint8_t>(big ? v & 0xFF : v >> 8));
    };
    // Big-endian writes the high half first, little-endian the low half.
    const auto u32 = [&](std::uint32_t v) {
      u16(static_cast<std::uint16_t>(big ? v >> 16 : v & 0xFFFF));
      u16(static_cast<std::uint16_t>(big ? v & 0xFFFF : v >> 16));
    };
    // Written verbatim, so a bad byte order reaches the decoder as it is.
    for (const char c : byteOrder) out.push_back(static_cast<std::uint8_t>(c));
    u16(magic);
    u32(directoryOffset);
    while (out.size() - tiffStart < directoryOffset && directoryOffset <= 64) out.push_back(0);
    // A declared count larger than the entries written makes the directory run past the block.
    u16(declaredEntries.value_or(static_cast<std::uint16_t>(entries.size())));
    for (const Entry& e : entries) {
      u16(e.tag);
      u16(e.type);
      u32(e.count);
      u16(e.value);
      // Pads the value field to its 4 bytes.
      u16(0);
    }
    u32(0);  // no further directory
    return out;
  }
};

// The length counts its own two bytes plus the payload, not the marker: a 30-byte payload gives
// 32, written 0x00, 0x20.
Bytes withApp1(Bytes jpeg, const Bytes& payload) {
  const std::size_t length = payload.size() + 2;
  Bytes segment{0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length & 0xFF)};
  segment.insert(segment.end(), payload.begin(), payload.end());
  // Each segment goes straight after the start-of-image marker, ahead of any added earlier.
  jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
  return jpeg;
}

std::array<std::uint8_t, 3> pixel(const DecodedPicture& p, std::uint64_t row, std::uint64_t column) {
  // Pixels are stored row-major, three bytes each.
  const std::size_t at = 3 * (row * p.width + column);
  return {p.rgb[at], p.rgb[at + 1], p.rgb[at + 2]};
}

// The coded picture turned as orientation 3, 6 or 8 says, by where each output pixel comes from.
DecodedPicture turned(const DecodedPicture& coded, int orientation) {
  if (orientation != 3 && orientation != 6 && orientation != 8) return coded;
  const std::uint64_t w = coded.width, h = coded.height;
  DecodedPicture out;
  out.width = orientation == 3 ? w : h;
  out.height = orientation == 3 ? h : w;
  for (std::uint64_t r = 0; r < out.height; ++r) {
    for (std::uint64_t c = 0; c < out.width; ++c) {
      const auto source = orientation == 3   ? pixel(coded, h - 1 - r, w - 1 - c)
                          : orientation == 6 ? pixel(coded, h - 1 - c, r)
                                             : pixel(coded, c, w - 1 - r);
      out.rgb.insert(out.rgb.end(), source.begin(), source.end());
    }
  }
  return out;
}

class JpegOrientation : public ::testing::Test {
 protected:
  // A 5x3 picture makes swapped dimensions visible; coded_ is the decode without EXIF, and every
  // expectation is derived by turning its pixels.
  void SetUp() override {
    writeNoisyPpm(dir_ / "source.ppm", 5, 3, 11);
    cjpeg(dir_ / "source.ppm", "-sample 1x1", dir_ / "plain.jpg");
    const std::string bytes = readFile(dir_ / "plain.jpg");
    plain_.assign(bytes.begin(), bytes.end());
    ASSERT_TRUE(imaging::decodeJpeg(plain_, coded_));
  }

  TempDir dir_;
  Bytes plain_;
  DecodedPicture coded_;
};

struct OrientationCase {
  const char* name;
  std::vector<Bytes> app1;
  // 1 means the coded picture unchanged; 3, 6 and 8 are passed to turned.
  int expectedTurn;  // 0: the decode fails
};

Bytes exifWithOrientation(std::uint16_t value, const char* order = "II") {
  Exif exif;
  exif.byteOrder = order;
  // A four-byte entry with tag 271 comes first, so the decoder must step past an entry that is not
  // the orientation.
  exif.entries = {Entry{.tag = 271, .type = 2, .count = 4, .value = 0}, Entry{.value = value}};
  return exif.payload();
}

TEST_F(JpegOrientation, AppliesHalfAndQuarterTurnsOnlyAndRefusesMalformedBlocks) {
  Exif asLong, countTwo, padded, badOrder, magic43, lowOffset, pastEnd, tooManyEntries;
  // Type 4 stores the value as 32-bit; the case expects it to be ignored.
  asLong.entries = {Entry{.type = 4, .value = 6}};
  countTwo.entries = {Entry{.count = 2, .value = 6}};
  // Padding puts 12 zero bytes before the directory, and the offset must still be honoured.
  padded.directoryOffset = 20;
  padded.entries = {Entry{.value = 6}};
  badOrder.byteOrder = "IM";
  badOrder.entries = {Entry{.value = 6}};
  magic43.magic = 43;
  // Offset 4 points back into the header itself.
  lowOffset.directoryOffset = 4;
  // No padding is written past 64, so offset 4000 points beyond the block.
  pastEnd.directoryOffset = 4000;
  tooManyEntries.entries = {Entry{.value = 6}};
  // 40 entries need 2 + 40 x 12 = 482 bytes, while the block holds one.
  tooManyEntries.declaredEntries = 40;
  // An APP1 segment that does not begin with the Exif identifier, expected to be ignored.
  const Bytes xmp{'h', 't', 't', 'p', ':', '/', '/', 'n', 's', '.', 'x', 0, '<', 'x', '/', '>'};
  // Stops after the first byte of the TIFF magic.
  const Bytes cutHeader{'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42};

  // Mirrored values and an unknown value leave the picture as coded; a malformed TIFF header fails
  // the whole decode.
  const std::vector<OrientationCase> cases{
      {"as coded", {exifWithOrientation(1)}, 1},
      {"mirrored left to right", {exifWithOrientation(2)}, 1},
      {"half turn", {exifWithOrientation(3)}, 3},
      {"mirrored top to bottom", {exifWithOrientation(4)}, 1},
      {"transposed", {exifWithOrientation(5)}, 1},
      {"quarter turn clockwise", {exifWithOrientation(6)}, 6},
      {"transversed", {exifWithOrientation(7)}, 1},
      {"quarter turn counter-clockwise", {exifWithOrientation(8)}, 8},
      {"big-endian half turn", {exifWithOrientation(3, "MM")}, 3},
      {"big-endian quarter turn", {exifWithOrientation(8, "MM")}, 8},
      {"value out of range", {exifWithOrientation(9)}, 1},
      {"orientation stored as 32-bit", {asLong.payload()}, 1},
      {"orientation with count 2", {countTwo.payload()}, 1},
      {"directory after padding", {padded.payload()}, 6},
      {"other APP1 segment", {xmp}, 1},
      {"later EXIF block wins", {exifWithOrientation(6), exifWithOrientation(3)}, 3},
      {"byte order neither II nor MM", {badOrder.payload()}, 0},
      {"TIFF magic not 42", {magic43.payload()}, 0},
      {"directory offset below 8", {lowOffset.payload()}, 0},
      {"directory outside the block", {pastEnd.payload()}, 0},
      {"entries outside the block", {tooManyEntries.payload()}, 0},
      {"TIFF header cut short", {cutHeader}, 0},
  };
  for (const OrientationCase& c : cases) {
    Bytes jpeg = plain_;
    // Segments are inserted after the start-of-image marker, so insert the last one first.
    for (auto segment = c.app1.rbegin(); segment != c.app1.rend(); ++segment) jpeg = withApp1(jpeg, *segment);
    DecodedPicture picture;
    const bool decoded = imaging::decodeJpeg(jpeg, picture);
    // The decode must succeed exactly when the case expects a turn.
    EXPECT_EQ(decoded, c.expectedTurn != 0) << c.name;
    if (!decoded) {
      EXPECT_TRUE(picture.rgb.empty() && picture.width == 0 && picture.height == 0) << c.name;
      continue;
    }
    const DecodedPicture expected = turned(coded_, c.expectedTurn);
    EXPECT_EQ(picture.width, expected.width) << c.name;
    EXPECT_EQ(picture.height, expected.height) << c.name;
    EXPECT_EQ(picture.rgb, expected.rgb) << c.name;
  }
}

TEST_F(JpegOrientation, QuarterTurnClockwiseStartsAtTheCodedBottomLeft) {
  DecodedPicture picture;
  ASSERT_TRUE(imaging::decodeJpeg(withApp1(plain_, exifWithOrientation(6)), picture));
  EXPECT_EQ(picture.width, coded_.height);
  EXPECT_EQ(picture.height, coded_.width);
  // Checks one pixel directly, without relying on turned's index arithmetic.
  EXPECT_EQ(pixel(picture, 0, 0), pixel(coded_, coded_.height - 1, 0));
}

}  // namespace
}  // namespace morva::test
