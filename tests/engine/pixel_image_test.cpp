// Keypic pixels: the nine orientations, loading, digests and the pixel space.
#include <gtest/gtest.h>

#include "engine/key_engine.h"
#include "test_pictures.h"

namespace morva {
namespace {

// A 3 x 2 picture whose stored pixel i has red value i.
PixelImage numbered3x2() {
  // Only the stored size and pixels are set here. setOrientation(0) then fills the effective width
  // and height that pixelAt reads.
  PixelImage image;
  image.storedWidth = 3;
  image.storedHeight = 2;
  image.pixelCount = 6;
  // Pixel i is {i, 0, 0}, so the red byte read back names the stored pixel.
  for (std::uint8_t i = 0; i < 6; ++i) image.pixels.insert(image.pixels.end(), {i, 0, 0});
  image.setOrientation(0);
  return image;
}

TEST(PixelImage, NineOrientationsReadWithoutCopying) {
  struct Row {
    std::int32_t orientation;
    std::uint64_t width, height;
    std::vector<int> storedOrder;  // stored pixel read for effective pixels 0..5
  };
  // The stored rows are 0 1 2 and 3 4 5. Orientations 1 and 6 turn clockwise (first row 3 0), 2
  // and 5 counter-clockwise, and 3 and 4 by half a turn. Orientation 7 mirrors left to right and 8
  // top to bottom. The quarter turns make the picture 2 wide and 3 high.
  const Row rows[] = {
      {0, 3, 2, {0, 1, 2, 3, 4, 5}}, {1, 2, 3, {3, 0, 4, 1, 5, 2}}, {6, 2, 3, {3, 0, 4, 1, 5, 2}},
      {2, 2, 3, {2, 5, 1, 4, 0, 3}}, {5, 2, 3, {2, 5, 1, 4, 0, 3}}, {3, 3, 2, {5, 4, 3, 2, 1, 0}},
      {4, 3, 2, {5, 4, 3, 2, 1, 0}}, {7, 3, 2, {2, 1, 0, 5, 4, 3}}, {8, 3, 2, {3, 4, 5, 0, 1, 2}},
  };
  PixelImage image = numbered3x2();
  for (const Row& row : rows) {
    image.setOrientation(row.orientation);
    EXPECT_EQ(image.width, row.width) << row.orientation;
    EXPECT_EQ(image.height, row.height) << row.orientation;
    for (std::uint64_t i = 0; i < 6; ++i) {
      // The same image is turned in place for every row, so each setOrientation must replace the
      // previous one rather than build on it.
      EXPECT_EQ(image.pixelAt(i)[0], row.storedOrder[i]) << "orientation " << row.orientation << " pixel " << i;
    }
    EXPECT_THROW(image.pixelAt(6), std::out_of_range);
  }
  // Only orientations 0 to 8 are accepted.
  EXPECT_THROW(image.setOrientation(9), std::out_of_range);
  EXPECT_THROW(image.setOrientation(-1), std::out_of_range);
}

TEST(PixelImage, PastTheLastRowIsBogus) {
  const PixelImage image = numbered3x2();
  try {
    // Index 7 lies past the six pixels, and the error text is checked exactly.
    image.pixelAt(7);
    FAIL();
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "Bogus row,col");
  }
}

TEST(KeyEngine, PixelSpaceJoinsKeypicAndExtraPicturesSortedByDigest) {
  test::TempDir dir;
  const auto solid = [](std::uint8_t value) {
    return [value](std::uint64_t, std::uint64_t, std::uint8_t rgb[3]) { rgb[0] = rgb[1] = rgb[2] = value; };
  };
  test::writePpm(dir / "key.ppm", 2, 2, solid(10));
  test::writePpm(dir / "a.ppm", 1, 3, solid(20));
  test::writePpm(dir / "b.ppm", 2, 1, solid(30));

  std::vector<std::vector<std::uint8_t>> spaces;
  // Both orders of extra pictures must give the same space, since the extras are sorted by digest
  // on loading.
  for (const auto& order : {std::vector<std::string>{"a.ppm", "b.ppm"}, std::vector<std::string>{"b.ppm", "a.ppm"}}) {
    KeyEngine engine;
    ASSERT_TRUE(engine.loadPicture(dir / "key.ppm", engine.keypic));
    for (const auto& name : order) engine.extraImagePaths.push_back(dir / name);
    ASSERT_TRUE(engine.loadExtraPictures());
    // The total is 4 keypic pixels, 3 from a.ppm and 2 from b.ppm.
    ASSERT_EQ(engine.totalPixels, 4u + 3u + 2u);
    EXPECT_LT(engine.extraImages[0].digest, engine.extraImages[1].digest);
    std::vector<std::uint8_t> space;
    for (std::uint64_t k = 0; k < engine.totalPixels; ++k) space.push_back(engine.spacePixel(k)[0]);
    // Keypic pixels come first, so index 0 holds the keypic's value 10.
    EXPECT_EQ(space[0], 10);
    EXPECT_THROW(engine.spacePixel(engine.totalPixels), std::out_of_range);
    // Loading again starts the extra pictures afresh.
    ASSERT_TRUE(engine.loadExtraPictures());
    EXPECT_EQ(engine.totalPixels, 9u);
    spaces.push_back(space);
  }
  EXPECT_EQ(spaces[0], spaces[1]);
}

TEST(KeyEngine, DigestIsSha256OfTheStoredPixels) {
  test::TempDir dir;
  test::writePpm(dir / "abc.ppm", 1, 1,
                 [](std::uint64_t, std::uint64_t, std::uint8_t rgb[3]) { rgb[0] = 'a', rgb[1] = 'b', rgb[2] = 'c'; });
  KeyEngine engine;
  ASSERT_TRUE(engine.loadPicture(dir / "abc.ppm", engine.keypic));
  // SHA-256("abc")
  const std::array<std::uint8_t, 32> expected{0xba, 0x78, 0x16, 0xbf, 0x8f, 0x01, 0xcf, 0xea, 0x41, 0x41, 0x40,
                                              0xde, 0x5d, 0xae, 0x22, 0x23, 0xb0, 0x03, 0x61, 0xa3, 0x96, 0x17,
                                              0x7a, 0x9c, 0xb4, 0x10, 0xff, 0x61, 0xf2, 0x00, 0x15, 0xad};
  EXPECT_EQ(engine.keypic.digest, expected);
  // Failure is reported by a false return, both for a missing file and for a .gif name.
  EXPECT_FALSE(engine.loadPicture(dir / "missing.ppm", engine.keypic));
  EXPECT_FALSE(engine.loadPicture(dir / "abc.gif", engine.keypic));
}

}  // namespace
}  // namespace morva
