// Keypic pixels and their digests against values recorded from the plain row-by-row decoder
// and a SHA-256 over the finished buffer: a faster decode must give every byte and every key
// seed unchanged.
#include <cryptopp/sha.h>
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "engine/hex_text.h"
#include "engine/key_engine.h"
#include "test_pictures.h"

namespace morva {
namespace {

// One keypic build: a noisy PPM of the given size, optionally encoded by cjpeg with the given
// options and given an EXIF orientation. The name also becomes the test's name.
struct DigestCase {
  const char* name;
  std::uint64_t width;
  std::uint64_t height;
  const char* cjpegOptions;       // nullptr: kept as PPM
  std::uint16_t exifOrientation;  // 0: no EXIF block
  const char* digest;             // SHA-256 of the decoded (and turned) RGB bytes
};

// An APP1 block holding one EXIF directory with only the orientation tag, little-endian.
std::string exifSegment(std::uint16_t orientation) {
  // The payload follows the TIFF layout: the Exif header, II for little-endian, 42, then a
  // directory at offset 8 with one entry holding tag 0x0112 (orientation), type 3 (short) and
  // count 1. The orientation byte and three zero bytes fill the value, and four more zero bytes
  // end the directory chain. The explicit length 24 is needed because the literal holds NUL bytes.
  const std::string payload = std::string("Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 24) +
                              static_cast<char>(orientation) + std::string(7, '\0');
  // A JPEG segment length counts its own two bytes but not the marker. The 32-byte payload gives
  // 34, written high byte first as 0x00 0x22.
  const std::size_t length = payload.size() + 2;
  return std::string{'\xFF', '\xE1', static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)} + payload;
}

// The PPM is always written with noise seed 5, so each case's pixels depend only on its size and
// encoding.
std::string writeKeypic(const test::TempDir& dir, const DigestCase& c) {
  const std::string ppm = dir / "keypic.ppm";
  test::writeNoisyPpm(ppm, c.width, c.height, 5);
  if (c.cjpegOptions == nullptr) return ppm;
  const std::string jpeg = dir / "keypic.jpg";
  std::string options = c.cjpegOptions;
  // "-scans " is seven characters long, so from "-sample 1x1 -scans 0;1,2;" the text after it is
  // "0;1,2;".
  if (const auto at = options.find("-scans "); at != std::string::npos) {
    // "-scans 0;1,2;" names the scans inline; cjpeg wants them in a file
    test::writeFile(dir / "scans.txt", options.substr(at + 7));
    options = options.substr(0, at) + "-scans '" + (dir / "scans.txt") + "'";
  }
  // Paths are wrapped in single quotes because std::system passes the command to the shell.
  const std::string command = "cjpeg " + options + " -outfile '" + jpeg + "' '" + ppm + "'";
  // A failing encoder throws, which fails the test instead of leaving it to compare a missing
  // picture.
  if (std::system(command.c_str()) != 0) throw std::runtime_error("cjpeg failed");
  if (c.exifOrientation != 0) {
    std::string bytes = test::readFile(jpeg);
    // Offset 2 lies just past the start-of-image marker, so the APP1 block becomes the first
    // segment.
    bytes.insert(2, exifSegment(c.exifOrientation));
    test::writeFile(jpeg, bytes);
  }
  return jpeg;
}

class KeypicDigest : public ::testing::TestWithParam<DigestCase> {};

TEST_P(KeypicDigest, PixelsAndDigestAreTheRecordedOnes) {
  const DigestCase& c = GetParam();
  const test::TempDir dir;
  KeyEngine engine;
  // The test stops at once if the picture cannot be loaded, since the digests below would then be
  // of nothing.
  ASSERT_TRUE(engine.loadPicture(writeKeypic(dir, c), engine.keypic));
  std::array<std::uint8_t, 32> plainDigest{};
  CryptoPP::SHA256().CalculateDigest(plainDigest.data(), engine.keypic.pixels.data(), engine.keypic.pixels.size());
  EXPECT_EQ(toHexText(plainDigest), c.digest) << "the decoded pixels changed";
  // The stored digest must be the hash of the final pixel buffer, after any turn, because its
  // bytes feed the key seed.
  EXPECT_EQ(engine.keypic.digest, plainDigest) << "the digest is not that of the decoded pixels";
}

// The cases cover 2x2, 2x1, 1x2 and 1x1 sampling, restart intervals, progressive and per-component
// scans, and greyscale. They also cover pictures of one pixel, one row or one column, EXIF
// orientations 3, 6 and 8, a mirroring orientation 2 and a plain PPM. The final lambda names each
// instance after its name field.
INSTANTIATE_TEST_SUITE_P(
    EverySamplingAndPath, KeypicDigest,
    ::testing::Values(DigestCase{"Sampled2x2", 1001, 757, "-sample 2x2 -quality 90", 0,
                                 "9c6a018d2406420abdb58bd8901c45f9da85ca5d012cfcc3906bffdba1fa3f7c"},
                      DigestCase{"Sampled2x2Large", 1600, 1200, "-sample 2x2 -quality 85", 0,
                                 "aef1466179b57a8da9c7ac679bd9e8fd83169f7f3be570c76215c4058cd128c6"},
                      DigestCase{"Sampled2x1", 333, 217, "-sample 2x1 -quality 90", 0,
                                 "8dd7c2b777f35957a0129cacdad8c91da315ce3fb13bd2be67c111edfd922f00"},
                      DigestCase{"Sampled1x2", 215, 333, "-sample 1x2 -quality 90", 0,
                                 "41cc02866d224323ead27fc961fa022b7d6b968e84c0c7ca4c9b94f03c002072"},
                      DigestCase{"Sampled1x1", 97, 61, "-sample 1x1 -quality 95", 0,
                                 "7e1a725eed240c241c3f4cce1c73f9ac2130b70403c4ea1af596cdf09c9ed48e"},
                      DigestCase{"Sampled2x2Restarts", 259, 141, "-sample 2x2 -restart 2B", 0,
                                 "9936c10c511236c6a929fa19ee01c0bb7f8dd07bb7a5a746eba48391de2b7869"},
                      DigestCase{"Sampled2x2RestartRows", 250, 250, "-sample 2x2 -restart 1 -quality 60", 0,
                                 "03618493bd9bc9605a8edb884a9fd4ee7281b1c166e46a28a70c45127074a56e"},
                      DigestCase{"Sampled2x2Progressive", 517, 389, "-sample 2x2 -progressive -quality 80", 0,
                                 "45cb78128496a72c40cb0c06e731c3aeac87f40cf4df242db5ba1de7b34f9301"},
                      DigestCase{"Sampled2x1Progressive", 131, 67, "-sample 2x1 -progressive -restart 1", 0,
                                 "584f14db69c1926ebb2bffebd29e678cf7d1314e0ecd39c0a73d3be835364294"},
                      DigestCase{"Sampled2x2ComponentPerScan", 141, 99, "-sample 2x2 -scans 0;1;2;", 0,
                                 "e316f2ecb2808a1855af7268984004234889e3dc04ca4a8b4a9bf8e47b8e218b"},
                      DigestCase{"Sampled1x1LumaThenChroma", 99, 141, "-sample 1x1 -scans 0;1,2;", 0,
                                 "af0648eea9dbe562a0905104ee78e43dc6ee086a145072d01e5d1f3c248ee63f"},
                      DigestCase{"Grey", 301, 203, "-grayscale -quality 85", 0,
                                 "26fcdd19f148381c93233b3b0b4e68cd6df9b22bf5a99902c3a1f5587b0e4a99"},
                      DigestCase{"GreyProgressiveRestarts", 50, 41, "-grayscale -progressive -restart 1 -quality 60", 0,
                                 "59af3b87c93a07a2ba66d8882f3b09b8ec4fdebc3600e4fce4b97b5b774cd73f"},
                      DigestCase{"SinglePixel", 1, 1, "-sample 2x2", 0,
                                 "832982648f1119b28426fb3ac022e3eb7d991a74634addc31676ab2f1958ae59"},
                      DigestCase{"SingleRowSampled", 17, 1, "-sample 2x2", 0,
                                 "d892e96d57090b5d3adebb1a6e510308c1456183390c894fef8653a8e2d38108"},
                      DigestCase{"SingleColumnSampled", 1, 17, "-sample 2x2", 0,
                                 "e25c6e78659d0d635e21910d54100af9cd22275820e0f3698bed75e831bfabaf"},
                      DigestCase{"ThinSampled", 3, 33, "-sample 2x2 -quality 70", 0,
                                 "aad9f9e28fc190920edd6373eb92295b220624d9764744f32129cfd87ffa360a"},
                      DigestCase{"HalfTurn", 123, 77, "-sample 2x2", 3,
                                 "2d52708afba72473bad7fe3534eeda0c4a8155f74398c2291f62fbe2972af86c"},
                      DigestCase{"QuarterTurnClockwise", 123, 77, "-sample 2x2", 6,
                                 "f81484467b579f594e2ac8fde8aa3e1cde846b0ece3a16d8959d2d4c893f9cf9"},
                      DigestCase{"QuarterTurnCounterClockwise", 123, 77, "-sample 2x1", 8,
                                 "4c940e08f2ac13cd0b393563a4212ab21f0575ecd2c2fa5f5a08e008d754d96f"},
                      DigestCase{"MirroredIgnored", 123, 77, "-sample 2x2", 2,
                                 "f95993736fb60b1fb6e4bc6936d9ba2c2554c4c60cf4f645a9214c77f63f4b1a"},
                      DigestCase{"Ppm", 64, 48, nullptr, 0,
                                 "790d2ba834389d2e77b36255b32f236c2cf1389d8e5498ce4670c5926e15ec6c"}),
    [](const ::testing::TestParamInfo<DigestCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace morva
