// Choosing the decoder by suffix, whole-file read failures, decode times and repeatability.
#include "imaging/picture_decoder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "imaging/picture_format.h"
#include "jpeg_tools.h"
#include "test_pictures.h"

namespace morva::test {
namespace {

using imaging::DecodedPicture;
using imaging::PictureFormat;

TEST(PictureFormat, SuffixDecidesCaseInsensitively) {
  const std::vector<std::pair<const char*, std::optional<PictureFormat>>> cases{
      {"photo.JPG", PictureFormat::Jpeg}, {"photo.Jpeg", PictureFormat::Jpeg},   {"scan.PNG", PictureFormat::Png},
      {"x.ppm", PictureFormat::Ppm},      {"dir.png/x.PPM", PictureFormat::Ppm}, {".jpg", PictureFormat::Jpeg},
      {"photo.jpe", std::nullopt},        {"photo.gif", std::nullopt},           {"jpg", std::nullopt},
      {"photojpg", std::nullopt},         {"photo.jpg ", std::nullopt},          {"", std::nullopt},
  };
  for (const auto& [path, format] : cases) EXPECT_EQ(imaging::pictureFormatOf(path), format) << path;
}

class PictureDecoder : public ::testing::Test {
 protected:
  void SetUp() override { writeNoisyPpm(dir_ / "picture.ppm", 20, 12, 2); }
  TempDir dir_;
};

TEST_F(PictureDecoder, DecodesEachFormatByItsSuffixAndTimesJpeg) {
  cjpeg(dir_ / "picture.ppm", "", dir_ / "photo.JPEG");
  DecodedPicture jpeg, ppm;
  ASSERT_TRUE(imaging::decodePicture(dir_ / "photo.JPEG", jpeg));
  EXPECT_EQ(jpeg.width, 20u);
  EXPECT_EQ(jpeg.height, 12u);
  EXPECT_GT(jpeg.decodeNanos, 0);
  ASSERT_TRUE(imaging::decodePicture(dir_ / "picture.ppm", ppm));
  EXPECT_EQ(ppm.rgb.size(), 20u * 12u * 3u);
  EXPECT_EQ(ppm.decodeNanos, 0);

  // Content does not override the suffix: a PPM named .png is undecodable PNG data.
  std::filesystem::copy_file(dir_ / "picture.ppm", dir_ / "picture.png");
  std::filesystem::copy_file(dir_ / "picture.ppm", dir_ / "picture.gif");
  DecodedPicture wrong;
  EXPECT_FALSE(imaging::decodePicture(dir_ / "picture.png", wrong));
  EXPECT_FALSE(imaging::decodePicture(dir_ / "picture.gif", wrong));
  EXPECT_TRUE(wrong.rgb.empty());
}

TEST_F(PictureDecoder, SameFileGivesTheSameBytesEveryTime) {
  cjpeg(dir_ / "picture.ppm", "-progressive", dir_ / "photo.jpg");
  DecodedPicture first, second;
  ASSERT_TRUE(imaging::decodePicture(dir_ / "photo.jpg", first));
  ASSERT_TRUE(imaging::decodePicture(dir_ / "photo.jpg", second));
  EXPECT_EQ(first.rgb, second.rgb);
}

TEST_F(PictureDecoder, WholeFileReadsReportTheirPathAndWhy) {
  std::filesystem::create_directory(dir_ / "folder.jpg");
  // A pipe with no writer must be refused, not waited on.
  ASSERT_EQ(::mkfifo((dir_ / "pipe.png").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir_ / "pipe.ppm").c_str(), 0600), 0);
  const std::vector<std::pair<std::string, std::string>> cases{
      {dir_ / "absent.jpg", "Unable to open " + (dir_ / "absent.jpg") + ": No such file or directory"},
      {dir_ / "absent.png", "Unable to open " + (dir_ / "absent.png") + ": No such file or directory"},
      {dir_ / "folder.jpg", "Unable to read " + (dir_ / "folder.jpg") + ": not a regular file"},
      {dir_ / "pipe.png", "Unable to read " + (dir_ / "pipe.png") + ": not a regular file"},
  };
  for (const auto& [path, message] : cases) {
    DecodedPicture picture;
    try {
      imaging::decodePicture(path, picture);
      ADD_FAILURE() << path << " did not throw";
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(error.what(), message);
    }
  }
  DecodedPicture picture;
  EXPECT_FALSE(imaging::decodePicture(dir_ / "absent.ppm", picture));
  EXPECT_FALSE(imaging::decodePicture(dir_ / "pipe.ppm", picture));
}

// Whoever decides to throw a file away must know a file that is no picture from one that
// could not be read, which may be a good picture all the same; and the user must learn why.
TEST_F(PictureDecoder, TellsAFileThatIsNoPictureFromOneThatCouldNotBeReadAndWhy) {
  using imaging::DecodeResult;
  std::filesystem::create_directory(dir_ / "folder.jpg");
  ASSERT_EQ(::mkfifo((dir_ / "pipe.ppm").c_str(), 0600), 0);
  writeFile(dir_ / "text.png", "not a png at all");
  writeFile(dir_ / "words.png", "not a png at all, however long the text may be");
  writeFile(dir_ / "notes.txt", "plain text");
  const std::string whole = readFile(dir_ / "picture.ppm");
  writeFile(dir_ / "cut.ppm", whole.substr(0, whole.size() / 2));
  cjpeg(dir_ / "picture.ppm", "", dir_ / "photo.jpg");
  const std::string photo = readFile(dir_ / "photo.jpg");
  writeFile(dir_ / "cut.jpg", photo.substr(0, photo.size() * 2 / 3));
  // Cut so short that the header's picture cannot fit into what is left.
  writeNoisyPpm(dir_ / "wide.ppm", 1200, 800, 3);
  cjpeg(dir_ / "wide.ppm", "", dir_ / "wide.jpg");
  writeFile(dir_ / "early.jpg", readFile(dir_ / "wide.jpg").substr(0, 2000));
  writeFile(dir_ / "p3.ppm", "P3\n1 1\n255\n0 0 0\n");
  writeFile(dir_ / "deep.ppm", "P6\n1 1\n65535\n......");
  // The failure says why, in words a user can act on.
  const struct {
    std::filesystem::path path;
    DecodeResult result;
    std::string failure;
  } cases[] = {
      {dir_ / "picture.ppm", DecodeResult::Decoded, ""},
      {dir_ / "notes.txt", DecodeResult::NotAPicture, "not named as a picture (.jpg, .jpeg, .png or .ppm)"},
      {dir_ / "text.png", DecodeResult::NotAPicture, "truncated PNG"},
      {dir_ / "words.png", DecodeResult::NotAPicture, "damaged or unsupported PNG (invalid signature)"},
      {dir_ / "cut.ppm", DecodeResult::NotAPicture, "truncated PPM"},
      {dir_ / "p3.ppm", DecodeResult::NotAPicture, "not a binary PPM (no \"P6\")"},
      {dir_ / "deep.ppm", DecodeResult::NotAPicture, "unsupported PPM (maximum value other than 255)"},
      {dir_ / "cut.jpg", DecodeResult::NotAPicture, "truncated JPEG (Premature end of JPEG file)"},
      {dir_ / "early.jpg", DecodeResult::NotAPicture, "truncated JPEG (2000 bytes cannot hold its 1200 x 800 pixels)"},
      {dir_ / "absent.jpg", DecodeResult::Unreadable, "No such file or directory"},
      {dir_ / "absent.ppm", DecodeResult::Unreadable, "No such file or directory"},
      {dir_ / "folder.jpg", DecodeResult::Unreadable, "not a regular file"},
      {dir_ / "pipe.ppm", DecodeResult::Unreadable, "not a regular file"},
  };
  for (const auto& [path, result, failure] : cases) {
    DecodedPicture picture;
    EXPECT_EQ(imaging::decodePictureFile(path, picture), result) << path;
    EXPECT_EQ(picture.rgb.empty(), result != DecodeResult::Decoded) << path;
    EXPECT_EQ(picture.failure, failure) << path;
  }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The sanitizers end the process on an allocation this size instead of failing it.
TEST_F(PictureDecoder, APictureTooBigForTheMemoryIsUnreadableNotBroken) {
  // 480 GB of pixels that the file really holds, as a hole that takes no disk space.
  const std::filesystem::path huge = dir_ / "huge.ppm";
  writeFile(huge, "P6\n400000 400000\n255\n");
  std::filesystem::resize_file(huge, std::filesystem::file_size(huge) + 400000ull * 400000ull * 3);
  DecodedPicture picture;
  EXPECT_EQ(imaging::decodePictureFile(huge, picture), imaging::DecodeResult::Unreadable);
  EXPECT_FALSE(imaging::decodePicture(huge, picture));
}
#endif

}  // namespace
}  // namespace morva::test
