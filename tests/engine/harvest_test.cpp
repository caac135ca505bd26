// Key harvesting: determinism, what enters the seed, pool sizes per mode.
#include <cryptopp/sha.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "engine/hex_text.h"
#include "engine/seed_mixing.h"
#include "engine_helpers.h"
#include "test_pictures.h"

namespace morva {
namespace {

// SetUp writes the three pictures again for each test, so a test that overwrites key.ppm leaves
// later tests unaffected.
class Harvest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::writeNoisyPpm(dir / "key.ppm", 120, 90, 1);
    test::writeNoisyPpm(dir / "one.ppm", 40, 30, 2);
    test::writeNoisyPpm(dir / "two.ppm", 30, 40, 3);
  }
  // Parses, loads the pictures and harvests without the run's report.
  KeyEngine harvested(std::vector<std::string> arguments) {
    // The keypic goes first, so every picture named after the switches is taken as an extra
    // picture.
    arguments.insert(arguments.begin(), dir / "key.ppm");
    KeyEngine engine;
    test::parse(engine, arguments);
    EXPECT_TRUE(engine.loadPicture(engine.imagePath, engine.keypic));
    EXPECT_TRUE(engine.loadExtraPictures());
    // The steps run in this order: keypic, extra pictures, a mode when parsing left modeNumber at
    // 0, then preparing the seed and drawing.
    if (engine.modeNumber == 0) engine.setMode("");
    engine.prepareHarvest();
    engine.harvest();
    return engine;
  }
  test::TempDir dir;
};

// Two separate engines on identical arguments must agree byte for byte. This holds only if nothing
// but the arguments and pictures feeds the seed.
TEST_F(Harvest, SameInputsGiveTheSamePoolInEveryMode) {
  for (const auto& [mode, number] : KeyEngine::modeTable()) {
    const KeyEngine first = harvested({"-p", "246810", "-m", mode, "-o", "4"});
    const KeyEngine second = harvested({"-p", "246810", "-m", mode, "-o", "4"});
    EXPECT_EQ(first.pool, second.pool) << mode;
    EXPECT_FALSE(first.pool.empty()) << mode;
  }
}

TEST_F(Harvest, EverySeedInputMattersAndExtraPictureOrderDoesNot) {
  const std::vector<std::string> base{"-p", "ab246810", "-o", "2", dir / "one.ppm", dir / "two.ppm"};
  const auto with = [&](std::vector<std::string> more) -> std::vector<std::uint8_t> {
    std::vector<std::string> arguments = base;
    arguments.insert(arguments.end(), more.begin(), more.end());  // later switches win
    const KeyEngine engine = harvested(arguments);
    return {engine.pool.begin(), engine.pool.end()};
  };
  const auto reference = with({});
  // Only the characters ahead of the last six differ, so this shows the PIN prefix enters the
  // seed, not only its digits.
  EXPECT_NE(with({"-p", "xb246810"}), reference) << "PIN characters before the last six";
  EXPECT_NE(with({"-f", "1"}), reference) << "factor";
  EXPECT_NE(with({"-y", "1"}), reference) << "session key";
  EXPECT_NE(with({"-y", "1"}), with({"-y", "2"})) << "two session keys";
  // Reversing the extra pictures leaves the pool unchanged because they are ordered by digest when
  // loaded.
  std::vector<std::string> swapped{"-p", "ab246810", "-o", "2", dir / "two.ppm", dir / "one.ppm"};
  EXPECT_TRUE(std::ranges::equal(harvested(swapped).pool, reference)) << "extra picture order";
  // The long -factor switch and the short -f switch with an empty value must give the same pool.
  EXPECT_EQ(with({"-factor", ""}), with({"-f", ""})) << "empty factor";
}

// Seeding written out step by step: the standard library's seed sequence for
// the mixing, then the increment and state formulas and PCG32 steps by hand.
std::vector<std::uint32_t> referenceOutputs(const std::vector<std::uint32_t>& values,
                                            std::optional<std::uint64_t> session, int count) {
  // Each step takes the state to state times this plus the increment, modulo 2^64.
  constexpr std::uint64_t kMultiplier = 6364136223846793005u;
  std::uint32_t w[4];
  std::seed_seq(values.begin(), values.end()).generate(w, w + 4);
  // Words 0 and 1 form a 64-bit value that is doubled plus one, so the increment is always odd.
  // For example, w[0] = 5 and w[1] = 0 give 11.
  std::uint64_t increment = ((w[0] + (std::uint64_t{w[1]} << 32)) * 2 + 1);
  // The state is words 2 and 3 advanced by one step with that increment, before any output is
  // drawn.
  std::uint64_t state = ((w[2] + (std::uint64_t{w[3]} << 32)) + increment) * kMultiplier + increment;
  // A session key replaces the increment only after the state is set, so it picks another stream
  // from the same start. Session 0xabc gives 0x1579.
  if (session) increment = *session * 2 + 1;
  std::vector<std::uint32_t> outputs;
  for (int i = 0; i < count; ++i) {
    // Each output comes from the state before the step: xorshift, keep 32 bits, then rotate by the
    // top five bits.
    const std::uint64_t old = state;
    state = old * kMultiplier + increment;
    const auto shifted = static_cast<std::uint32_t>(((old >> 18) ^ old) >> 27);
    const auto rotation = static_cast<unsigned>(old >> 59);
    // The mask turns a rotation of 0 into a left shift of 0 rather than 32, which would be
    // undefined on a 32-bit value.
    outputs.push_back(shifted >> rotation | shifted << ((32 - rotation) & 31));
  }
  return outputs;
}

// Lengths 0, 3, 4 and 5 sit around the four output words, while 38 and 200 push longer inputs
// through the mixing.
TEST(SeedMixing, MatchesTheStandardSeedSequence) {
  for (const std::size_t length : {0, 1, 3, 4, 5, 38, 200}) {
    std::vector<std::uint32_t> values(length);
    // i is a size_t, so the product is formed in 64 bits and cut to 32 by the cast. The first
    // value is 0xFFFFFF80.
    for (std::size_t i = 0; i < length; ++i) values[i] = static_cast<std::uint32_t>(i * 2654435761u + 0xFFFFFF80u);
    std::uint32_t expected[4];
    std::seed_seq(values.begin(), values.end()).generate(expected, expected + 4);
    const auto mixed = mixSeed(values);
    EXPECT_TRUE(std::equal(mixed.begin(), mixed.end(), expected)) << length;
  }
}

TEST_F(Harvest, GeneratorFollowsTheSeedingArithmetic) {
  // High bytes in the PIN prefix and the factor enter sign-extended.
  for (const std::optional<std::uint64_t> session :
       {std::optional<std::uint64_t>{}, std::optional<std::uint64_t>{0xabc}}) {
    std::vector<std::string> arguments{"-p",
                                       "\xc3\xa9t\xc3\xa9-907153",
                                       "-o",
                                       "1",
                                       "-f",
                                       "\xff"
                                       "x",
                                       dir / "one.ppm"};
    if (session) arguments.insert(arguments.end(), {"-y", "abc"});
    KeyEngine engine = harvested(arguments);
    // Called again so the generator restarts from its seeded state rather than from where the
    // harvest left it.
    engine.prepareHarvest();

    // The seed values come in this order: the six PIN digits as numbers, the earlier PIN bytes,
    // the factor bytes, then the digest bytes of the keypic and of the extra picture. Each byte
    // goes through signed char, so 0xc3 enters as 0xFFFFFFC3 and the factor's 0xff as 0xFFFFFFFF.
    std::vector<std::uint32_t> values{9, 0, 7, 1, 5, 3};
    for (const char c : std::string("\xc3\xa9t\xc3\xa9-"))
      values.push_back(static_cast<std::uint32_t>(static_cast<signed char>(c)));
    values.push_back(0xFFFFFFFFu);
    values.push_back('x');
    for (const PixelImage* image : {&engine.keypic, &engine.extraImages[0]}) {
      for (const std::uint8_t b : image->digest)
        values.push_back(static_cast<std::uint32_t>(static_cast<signed char>(b)));
    }
    const auto expected = referenceOutputs(values, session, 16);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(engine.generator(), expected[i]) << i;
    EXPECT_EQ(engine.keypic.orientation, 3) << "sixth PIN digit 3";
  }
}

// Byte counts are for three keys. Draws per key are 768 for lowxor, 96 for pixelxor, and 32 for
// lowmerge and product. colorcode draws 33 for three keys and 11 for one, and simplepix 32 for
// three.
TEST_F(Harvest, PoolSizesAndDrawsPerMode) {
  struct Row {
    const char* mode;
    std::uint64_t bytes;  // for 3 keys of 256 bits
    std::uint64_t draws;
  };
  const Row rows[] = {{"lowxor", 96, 3 * 768}, {"pixelxor", 96, 3 * 96}, {"lowmerge", 96, 3 * 32},
                      {"product", 96, 3 * 32}, {"colorcode", 99, 33},    {"simplepix", 96, 32}};
  for (const Row& row : rows) {
    const KeyEngine engine = harvested({"-p", "135790", "-m", row.mode, "-o", "3"});
    EXPECT_EQ(engine.pool.size(), row.bytes) << row.mode;
    EXPECT_EQ(engine.drawnIndices.size(), row.draws) << row.mode;
  }
  const KeyEngine one = harvested({"-p", "135790", "-m", "colorcode", "-o", "1"});
  // colorcode gives 32 bytes for one key but 99 for three, so its pool size is not a plain
  // multiple of the key count.
  EXPECT_EQ(one.pool.size(), 32u);
  EXPECT_EQ(one.drawnIndices.size(), 11u);
}

// The five-key pool must start with the 64 bytes of the two-key pool, so asking for more keys
// keeps the earlier ones. ASSERT_GE stops the test before the comparison could read past the
// larger pool.
TEST_F(Harvest, LargerPoolBeginsWithTheSmallerOne) {
  for (const auto& [mode, number] : KeyEngine::modeTable()) {
    const auto small = harvested({"-p", "864209", "-m", mode, "-o", "2"}).pool;
    const auto large = harvested({"-p", "864209", "-m", mode, "-o", "5"}).pool;
    ASSERT_GE(large.size(), small.size());
    EXPECT_TRUE(std::equal(small.begin(), small.begin() + 64, large.begin())) << mode;
  }
}

TEST_F(Harvest, DrawsAreDistinctAndRejectionsCounted) {
  // Drawing 768 indices from only 2304 pixels makes repeats near certain. Each repeat must be
  // counted while the kept indices stay distinct.
  test::writeNoisyPpm(dir / "key.ppm", 48, 48, 4);  // 2304 pixels, lowxor key draws 768
  const KeyEngine engine = harvested({"-p", "112233", "-o", "1"});
  EXPECT_EQ(engine.drawnIndices.size(), 768u);
  EXPECT_GT(engine.duplicateDraws, 0u);
  // The range spans the whole pixel space, indices 0 to 2303.
  EXPECT_EQ(engine.drawRange, (std::pair<std::uint32_t, std::uint32_t>{0, 2303}));
}

TEST_F(Harvest, BlackPixelsGiveKnownBytes) {
  test::writePpm(dir / "key.ppm", 64, 64,
                 [](std::uint64_t, std::uint64_t, std::uint8_t rgb[3]) { rgb[0] = rgb[1] = rgb[2] = 0; });
  // With every channel zero, product yields bytes of 1 and lowxor bytes of 0, whichever pixels are
  // drawn.
  EXPECT_EQ(harvested({"-p", "112233", "-m", "product", "-o", "1"}).pool, SecretBytes(32, 1));
  EXPECT_EQ(harvested({"-p", "112233", "-m", "lowxor", "-o", "1"}).pool, SecretBytes(32, 0));
}

TEST_F(Harvest, SixthPinDigitChoosesTheOrientation) {
  // Digits 0, 1, 6 and 8 set that orientation, while 9 and a non-digit both give 3.
  const std::pair<const char*, std::int32_t> rows[] = {{"000000", 0}, {"000001", 1}, {"000006", 6},
                                                       {"000008", 8}, {"000009", 3}, {"00000z", 3}};
  for (const auto& [pin, orientation] : rows) {
    EXPECT_EQ(harvested({"-p", pin, "-o", "1"}).keypic.orientation, orientation) << pin;
  }
}

// Keys decide whether stored files can be decrypted, so the pools of a fixed
// keypic are pinned here: any change to them breaks every drive encrypted before.
TEST_F(Harvest, PoolsOfAFixedKeypicNeverChange) {
  const std::pair<const char*, const char*> expected[] = {
      {"colorcode", "d293c6da32ce10fac96dc0a99faac56704f5278e4281fc2f28c5757414aba127"},
      {"lowmerge", "c87db678b053a9a946d20951ee994c5a2dc30dcceb867107aeb98cde148f1f4e"},
      {"lowxor", "cfa160abe88aa6ba4ac4d745bc9c666ae4533b79b04046070d2a5b200ad4c0f0"},
      {"pixelxor", "fbf366486afb0e5f42216b6a2e550cfba36dc0adb18ebf6ecaf839d9f84198d7"},
      {"product", "f77745fb9064cf4866e935c210178462cf49d002c698693f80bf376b0a2b55ba"},
      {"simplepix", "e5e86e9769cb4f18b6ac4d42b07061e984e3205fbb434df5cb3a18d72cadd77a"},
  };
  // The PIN carries a non-ASCII byte ahead of its digits, and a factor and an extra picture are
  // added, so every seed input takes part in the pinned pools.
  for (const auto& [mode, digest] : expected) {
    const KeyEngine engine = harvested({"-p",
                                        "x\xe9"
                                        "135790",
                                        "-f", "pepper", "-m", mode, "-o", "4", dir / "one.ppm"});
    std::array<std::uint8_t, 32> sha{};
    // The SHA-256 of each four-key pool is pinned rather than the pool itself, so any changed byte
    // shows as a different digest.
    CryptoPP::SHA256().CalculateDigest(sha.data(), engine.pool.data(), engine.pool.size());
    EXPECT_EQ(toHexText(sha), digest) << mode;
  }
}

}  // namespace
}  // namespace morva
