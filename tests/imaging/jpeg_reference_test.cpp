// Pictures without chroma subsampling against libjpeg's own integer decoder.
//
// Transforming rows first equals libjpeg's columns-first transform of the transposed block, with
// the same roundings. jpegtran -transpose mirrors the coefficients and quantisation tables about
// the diagonal losslessly, djpeg decodes that with its plain C integer transform and colour
// tables (JSIMD_FORCENONE=1), and mirroring its pixels back must give our bytes exactly.
// libjpeg wraps instead of clamping once a sample before clamping leaves -384..639, and keeps
// quantisation steps as signed 16-bit; encoder output stays far inside both.
#include <gtest/gtest.h>

#include <string>

#include "imaging/picture_decoder.h"
#include "jpeg_tools.h"
#include "test_pictures.h"

namespace morva::test {
namespace {

struct ReferenceCase {
  const char* name;
  std::uint64_t width;
  std::uint64_t height;
  const char* cjpegOptions;
};

class JpegReferenceTest : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(JpegReferenceTest, MatchesLibjpegIntegerDecodeOfTransposedCoefficients) {
  const ReferenceCase& c = GetParam();
  const TempDir dir;
  writeNoisyPpm(dir / "source.ppm", c.width, c.height, 7);
  cjpeg(dir / "source.ppm", c.cjpegOptions, dir / "picture.jpg");
  runTool(jpegtranPath() + " -transpose -outfile '" + (dir / "transposed.jpg") + "' '" + (dir / "picture.jpg") + "'");
  runTool("JSIMD_FORCENONE=1 " + djpegPath() + " -dct int -pnm -outfile '" + (dir / "reference.pnm") + "' '" +
          (dir / "transposed.jpg") + "'");
  const imaging::DecodedPicture reference = transposed(readPnm(dir / "reference.pnm"));

  imaging::DecodedPicture ours;
  ASSERT_TRUE(imaging::decodePicture(dir / "picture.jpg", ours));
  ASSERT_EQ(ours.width, c.width);
  ASSERT_EQ(ours.height, c.height);
  ASSERT_EQ(ours.rgb.size(), reference.rgb.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < ours.rgb.size(); ++i) differing += ours.rgb[i] != reference.rgb[i];
  EXPECT_EQ(differing, 0u) << "of " << ours.rgb.size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(
    ColourAndGrey, JpegReferenceTest,
    ::testing::Values(ReferenceCase{"ColourBaseline", 45, 29, "-sample 1x1 -quality 90"},
                      ReferenceCase{"ColourProgressive", 45, 29, "-sample 1x1 -progressive -quality 75"},
                      ReferenceCase{"ColourRestartEveryTwoBlocks", 61, 37, "-sample 1x1 -restart 2B -quality 95"},
                      ReferenceCase{"ColourCoarse", 33, 47, "-sample 1x1 -optimize -quality 25"},
                      ReferenceCase{"ColourFinest", 24, 16, "-sample 1x1 -quality 100"},
                      ReferenceCase{"ColourProgressiveRestarts", 40, 40, "-sample 1x1 -progressive -restart 1"},
                      ReferenceCase{"GreyBaseline", 37, 23, "-grayscale -quality 85"},
                      ReferenceCase{"GreyProgressiveRestarts", 50, 41,
                                    "-grayscale -progressive -restart 1 -quality 60"},
                      ReferenceCase{"SinglePixel", 1, 1, "-sample 1x1"},
                      ReferenceCase{"SingleRow", 19, 1, "-sample 1x1"},
                      ReferenceCase{"SingleColumn", 1, 21, "-grayscale"},
                      ReferenceCase{"WholeBlocks", 16, 24, "-sample 1x1 -quality 50"}),
    [](const ::testing::TestParamInfo<ReferenceCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace morva::test
