// Keypics without detail: their harvest is refused as keys for encryption,
// while photos with detail pass in every mode, and decryption is never refused.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine_helpers.h"
#include "test_pictures.h"

namespace morva {
namespace {

// Every mode name; the tests loop over all of them.
const char* const kModes[] = {"lowxor", "pixelxor", "lowmerge", "product", "colorcode", "simplepix"};

// The -a and -o arguments for one harvest.
struct Harvest {
  const char* keyBits;
  const char* keys;  // "0": all the keypic allows
};

// Diagnostics are switched off before parsing. The PIN is fixed, so only the keypic, the mode and
// the harvest size vary. The engine is returned so callers can ask for weakKeysMessage.
KeyEngine harvested(const std::string& keypic, const char* mode, const Harvest& harvest) {
  KeyEngine engine;
  engine.diagnostics = nullptr;
  test::parse(engine, {"-a", harvest.keyBits, "-p", "135790", "-m", mode, "-o", harvest.keys, keypic});
  engine.run();
  return engine;
}

TEST(WeakKeys, PicturesWithDetailGiveKeysInEveryMode) {
  test::TempDir dir;
  test::writeNoisyPpm(dir / "photo.ppm", 200, 200, 7);
  test::writeNoisyPpm(dir / "small.ppm", 60, 40, 3);
  for (const std::string& keypic : {dir / "photo.ppm", dir / "small.ppm"}) {
    for (const char* mode : kModes) {
      // Each keypic is tried with one key at two sizes and with every key the keypic allows.
      // SCOPED_TRACE labels any failure with that combination.
      for (const Harvest& harvest : {Harvest{"256", "1"}, Harvest{"128", "1"}, Harvest{"256", "0"}}) {
        SCOPED_TRACE(keypic + " " + mode + " " + harvest.keyBits + " bits, keys " + harvest.keys);
        const auto weak = harvested(keypic, mode, harvest).weakKeysMessage();
        // The streamed *weak is only evaluated when the assertion fails, which is exactly when the
        // optional holds a message.
        EXPECT_FALSE(weak) << *weak;
      }
    }
  }
}

TEST(WeakKeys, PlainPicturesAreRefusedInEveryMode) {
  struct Plain {
    const char* name;
    std::uint64_t width, height;
    test::PixelFunction pixel;
    std::vector<Harvest> harvests;
    std::vector<const char*> modes;
  };
  const std::vector<const char*> everyMode(std::begin(kModes), std::end(kModes));
  // Each plain picture lists the harvests and modes in which it must be refused.
  const Plain plains[] = {
      {"white",
       400,
       300,
       [](auto, auto, std::uint8_t rgb[3]) { rgb[0] = rgb[1] = rgb[2] = 255; },
       {{"256", "1"}, {"128", "1"}, {"256", "16"}, {"256", "0"}},
       everyMode},
      {"two-colour squares",
       400,
       300,
       [](std::uint64_t x, std::uint64_t y, std::uint8_t rgb[3]) {
         // The picture alternates 10×10-pixel squares of two colours.
         const bool dark = (x / 10 + y / 10) % 2 == 0;
         rgb[0] = dark ? 30 : 200;
         rgb[1] = dark ? 60 : 100;
         rgb[2] = dark ? 90 : 50;
       },
       {{"256", "16"}, {"256", "0"}},
       everyMode},
      // The other modes draw random-looking bits from its pixel order.
      {"pale gradient",
       400,
       300,
       [](auto, std::uint64_t y, std::uint8_t rgb[3]) { rgb[0] = rgb[1] = rgb[2] = 250 + y / 60; },
       {{"256", "16"}, {"256", "0"}},
       {"lowmerge", "product", "colorcode", "simplepix"}},
      {"tiny two-tone",
       40,
       40,
       [](std::uint64_t x, auto, std::uint8_t rgb[3]) { rgb[0] = rgb[1] = rgb[2] = x < 20 ? 10 : 240; },
       {{"256", "1"}, {"256", "0"}},
       everyMode},
  };
  // All pictures are written to the same file name, one after another, so each is overwritten
  // before its harvests.
  test::TempDir dir;
  for (const Plain& plain : plains) {
    test::writePpm(dir / "plain.ppm", plain.width, plain.height, plain.pixel);
    for (const char* mode : plain.modes) {
      for (const Harvest& harvest : plain.harvests) {
        SCOPED_TRACE(std::string(plain.name) + " " + mode + " " + harvest.keyBits + " bits, keys " + harvest.keys);
        const auto weak = harvested(dir / "plain.ppm", mode, harvest).weakKeysMessage();
        // ASSERT ends the test here, because the line below dereferences the message.
        ASSERT_TRUE(weak);
        EXPECT_NE(weak->find("Choose a photo with detail as keypic."), std::string::npos) << *weak;
      }
    }
  }
}

// A plain white keypic harvests keys of all 0xff bytes whatever the PIN:
// encrypting with it is refused, but a file made with such a key still opens.
TEST(WeakKeys, EncryptionRefusesAPlainKeypicAndDecryptionDoesNot) {
  test::TempDir dir;
  test::writePpm(dir / "white.ppm", 400, 300, [](auto, auto, std::uint8_t rgb[3]) { rgb[0] = rgb[1] = rgb[2] = 255; });
  test::writeFile(dir / "notes", "private notes");
  // Index 6 (the text file) and index 8 (the output) are swapped below to reuse the same keypic,
  // PIN and harvest for decryption.
  const std::vector<std::string> keypicAndPin{"-p", "135790",      "-o", "16",           "-ff",
                                              "-t", dir / "notes", "-u", dir / "sealed", dir / "white.ppm"};

  KeyEngine encrypting;
  test::parse(encrypting, keypicAndPin);
  encrypting.diagnostics = nullptr;
  encrypting.run();
  // 16 keys of 32 bytes each, all 0xff.
  ASSERT_EQ(encrypting.pool, SecretBytes(16 * 32, 0xff));
  try {
    encrypting.encrypt();
    ADD_FAILURE() << "encrypted with a plain keypic";
  } catch (const std::domain_error& error) {
    EXPECT_EQ(std::string(error.what()),
              "The keypic is too plain to give keys: its harvest repeats keys, so anyone could decrypt what is "
              "encrypted with it. Choose a photo with detail as keypic.");
  }
  // The refusal comes before any output is written.
  EXPECT_FALSE(std::filesystem::exists(dir / "sealed"));

  KeyEngine given;  // the same key, given directly, is the caller's choice
  // 64 'f' characters are the 32 0xff bytes that make up every harvested key. Encrypting with them
  // directly is accepted.
  test::parse(given, {"-k", std::string(64, 'f'), "-e", "-ff", "-t", dir / "notes", "-u", dir / "sealed"});
  given.encrypt();
  KeyEngine decrypting;
  std::vector<std::string> opening = keypicAndPin;
  // The sealed file becomes the input and "opened" the output. The harvest is repeated from the
  // same keypic and PIN, and decrypt opens the file even though the keys are plain.
  opening[6] = dir / "sealed";
  opening[8] = dir / "opened";
  test::parse(decrypting, opening);
  decrypting.diagnostics = nullptr;
  decrypting.run();
  decrypting.decrypt();
  EXPECT_EQ(test::readFile(dir / "opened"), "private notes");
}

}  // namespace
}  // namespace morva
