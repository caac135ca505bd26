// Binary PPM headers: the magic, one optional comment line per gap, maximum value 255 and
// exactly one whitespace byte before the pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/picture_decoder.h"
#include "test_files.h"

namespace morva::test {
namespace {

using imaging::DecodedPicture;

// One file, whether decodePpm must accept it, and the pixel bytes expected when it does.
struct PpmCase {
  const char* name;
  std::string file;
  bool decodes;
  std::vector<std::uint8_t> rgb;  // when it decodes
};

TEST(PpmDecoder, ReadsHeadersAndPixelsExactly) {
  const std::string pixels = "\x01\x02\x03\xfd\xfe\xff";
  const std::vector<std::uint8_t> rgb{1, 2, 3, 253, 254, 255};
  // "first pixel byte is a space" shows that exactly one whitespace byte is consumed after the
  // maximum value, so the next space becomes the pixel value 32. "two comment lines in one gap"
  // fails because a gap takes one comment line. "huge picture, little data" claims 30,000,000,000
  // pixel bytes while the file holds 6.
  const std::vector<PpmCase> cases{
      {"plain", "P6\n2 1\n255\n" + pixels, true, rgb},
      {"single spaces", "P6 2 1 255 " + pixels, true, rgb},
      {"comment after the magic", "P6\n# made by hand\n2 1\n255\n" + pixels, true, rgb},
      {"comment between width and height", "P6 2\n# gap\n1 255\n" + pixels, true, rgb},
      {"comment before the maximum value", "P6 2 1\n# gap\n255\n" + pixels, true, rgb},
      {"first pixel byte is a space", std::string("P6 1 1 255\n") + " \x07\x08", true, {32, 7, 8}},
      {"bytes after the pixels", "P6\n2 1\n255\n" + pixels + "tail", true, rgb},
      {"two comment lines in one gap", "P6\n# one\n# two\n2 1\n255\n" + pixels, false, {}},
      {"maximum value 65535", "P6\n2 1\n65535\n" + pixels + pixels, false, {}},
      {"text pixels", "P3\n2 1\n255\n1 2 3 253 254 255\n", false, {}},
      {"longer magic", "P6X\n2 1\n255\n" + pixels, false, {}},
      {"short pixel data", "P6\n2 1\n255\n" + pixels.substr(0, 5), false, {}},
      {"no whitespace after the maximum value", "P6\n2 1\n255x" + pixels, false, {}},
      {"zero width", "P6\n0 1\n255\n", false, {}},
      {"negative height", "P6\n2 -1\n255\n" + pixels, false, {}},
      {"width beyond 64 bits", "P6\n99999999999999999999999 1\n255\n" + pixels, false, {}},
      {"size overflowing 64 bits", "P6\n4294967296 4294967296\n255\n" + pixels, false, {}},
      {"huge picture, little data", "P6\n100000 100000\n255\n" + pixels, false, {}},
      {"empty file", "", false, {}},
  };
  // Every case rewrites the same file in one temporary folder.
  const TempDir dir;
  for (const PpmCase& c : cases) {
    writeFile(dir / "picture.ppm", c.file);
    DecodedPicture picture;
    // Failing cases expect empty rgb, so the check below holds only if a failure also sets width
    // or height back to 0. Keeping the 9 here would make 9 × height × 3 non-zero.
    picture.width = 9;  // must be cleared
    EXPECT_EQ(imaging::decodePpm(dir / "picture.ppm", picture),
              c.decodes ? imaging::DecodeResult::Decoded : imaging::DecodeResult::NotAPicture)
        << c.name;
    EXPECT_EQ(picture.rgb, c.rgb) << c.name;
    EXPECT_EQ(picture.width * picture.height * 3, c.rgb.size()) << c.name;
    // PPM decoding is not timed, so decodeNanos stays 0 even when the file decodes.
    EXPECT_EQ(picture.decodeNanos, 0) << c.name;
  }
}

// A missing file gives Unreadable as a result instead of throwing, and it leaves no pixels.
TEST(PpmDecoder, MissingFileIsUnreadableNotAnError) {
  const TempDir dir;
  DecodedPicture picture;
  EXPECT_EQ(imaging::decodePpm(dir / "absent.ppm", picture), imaging::DecodeResult::Unreadable);
  EXPECT_TRUE(picture.rgb.empty());
}

}  // namespace
}  // namespace morva::test
