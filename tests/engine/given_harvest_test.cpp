// An engine run with the harvest of an earlier run: the same keys and key
// index as its own harvest would give, and a pool shape that tells apart
// exactly the options that change the pool.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine_helpers.h"
#include "test_pictures.h"

namespace morva {
namespace {

// Pictures shared by the whole suite live in a heap-held TempDir made once, while dir_ is made
// afresh for each test. Sealed and opened files therefore never carry over from one test to the
// next.
class GivenHarvest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pictures_ = new test::TempDir;
    test::writeNoisyPpm(*pictures_ / "key.ppm", 300, 200, 3);
    test::writeNoisyPpm(*pictures_ / "other.ppm", 300, 200, 4);
  }
  static void TearDownTestSuite() { delete pictures_; }
  // Joins the picture name onto the shared directory. It works only between SetUpTestSuite and
  // TearDownTestSuite, since pictures_ is null outside them.
  static std::string picture(const std::string& name) { return *pictures_ / name; }

  // Only parses and never loads or harvests, so the shape compared in the tests is fixed by the
  // arguments alone.
  static PoolShape shape_of(const std::vector<std::string>& arguments) {
    KeyEngine engine;
    test::parse(engine, arguments);
    return engine.poolShape();
  }

  static test::TempDir* pictures_;
  test::TempDir dir_;
};
test::TempDir* GivenHarvest::pictures_ = nullptr;

// Each harvest mode runs with 16 keys and with every key the picture allows, and with ciphers a, x
// and ax: six runs per mode.
TEST_F(GivenHarvest, GivesTheKeysOfAFreshRunInEveryModeAndCipher) {
  const std::string plaintext = test::patternBytes(3000, 9);
  test::writeFile(dir_ / "plain", plaintext);
  for (const char* mode : KeyEngine::kHarvestModeNames) {
    // "-o 0" harvests every key the picture allows.
    for (const char* keys : {"16", "0"}) {
      for (const char* cipher : {"a", "x", "ax"}) {
        SCOPED_TRACE(std::string(mode) + " -o " + keys + " -c " + cipher);
        const std::vector<std::string> options{"-p", "ab907153", "-m", mode, "-o", keys, "-c", cipher};
        // The shared options go first and key.ppm last, so the keypic stays the final argument
        // whatever switches are added.
        const auto with = [&](std::vector<std::string> more) {
          more.insert(more.begin(), options.begin(), options.end());
          more.push_back(picture("key.ppm"));
          return more;
        };
        KeyEngine fresh;
        test::parse(fresh, with({"-e", "-ff", "-t", dir_ / "plain", "-u", dir_ / "sealed"}));
        fresh.diagnostics = nullptr;
        fresh.run();

        KeyEngine given;
        test::parse(given, with({"-d", "-ff", "-t", dir_ / "sealed", "-u", dir_ / "opened"}));
        given.diagnostics = nullptr;
        // The given engine takes the fresh engine's harvest instead of harvesting its own. The
        // checks below require it to derive the very same pool, keys, index and map from it.
        given.runWith(fresh.harvestTaken());
        EXPECT_EQ(given.pool, fresh.pool);
        EXPECT_EQ(given.reap, fresh.reap);
        EXPECT_EQ(given.keysPossible, fresh.keysPossible);
        EXPECT_EQ(given.keyIndex, fresh.keyIndex);
        EXPECT_EQ(given.displayMap, fresh.displayMap);

        // The fresh engine writes sealed and the given one opens it, so the keys are shown equal
        // in use, not only in value.
        fresh.encrypt();
        given.decrypt();
        EXPECT_EQ(test::readFile(dir_ / "opened"), plaintext);
      }
    }
  }
}

TEST_F(GivenHarvest, PoolShapeChangesWithEveryOptionThatShapesThePool) {
  const std::vector<std::string> base{"-p", "ab907153", "-m", "lowxor", "-o", "16", picture("key.ppm")};
  // Keeps the picture at the end while later switches override earlier ones. For example,
  // varied({"-o", "8"}) becomes -p ab907153 -m lowxor -o 16 -o 8 key.ppm.
  const auto varied = [&](std::vector<std::string> more) {
    more.insert(more.begin(), base.begin(), base.end() - 1);
    more.push_back(base.back());
    return more;
  };
  const std::vector<std::vector<std::string>> shaping{
      varied({"-p", "xb907153"}),  // the same digits
      varied({"-m", "pixelxor"}),
      varied({"-o", "8"}),
      varied({"-a", "128"}),                  // after the mode: its units per key stay those of 256 bits
      varied({"-a", "128", "-m", "lowxor"}),  // before it: fewer units per key
      varied({"-f", "7"}),
      varied({"-y", "5"}),
      {"-p", "ab907153", "-m", "lowxor", "-o", "16", picture("other.ppm")},
      varied({picture("other.ppm")}),
  };
  const PoolShape baseShape = shape_of(base);
  for (std::size_t i = 0; i < shaping.size(); ++i) {
    EXPECT_NE(shape_of(shaping[i]), baseShape) << i;
    // Comparing each row with every earlier one checks each pair once, so no two shaping changes
    // may fall onto the same shape.
    for (std::size_t j = 0; j < i; ++j) EXPECT_NE(shape_of(shaping[i]), shape_of(shaping[j])) << i << " " << j;
  }
  // These switches change the cipher, direction, file names and other settings but must leave the
  // shape as it was. same[7] is the second word added, such as "ax" or "-f_".
  for (const auto& same : {varied({"-c", "ax"}), varied({"-d", "-f_"}), varied({"-t", "in", "-u", "out"}),
                           varied({"-n", "3"}), varied({"-s", "1:2h"})})
    EXPECT_EQ(shape_of(same), baseShape) << same[7];
}

TEST_F(GivenHarvest, RefusesAHarvestOfAnotherNumberOfKeysAndTheSurveys) {
  KeyEngine fresh;
  test::parse(fresh, {"-p", "ab907153", "-o", "16", picture("key.ppm")});
  fresh.diagnostics = nullptr;
  fresh.run();
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-p", "ab907153", "-o", "8", picture("key.ppm")},
        std::vector<std::string>{"-p", "*", "-o", "16", picture("key.ppm")}}) {
    KeyEngine given;
    test::parse(given, arguments);
    given.diagnostics = nullptr;
    // A run asking for 8 keys and a run with "*" as the PIN must both refuse the 16-key harvest
    // with invalid_argument.
    EXPECT_THROW(given.runWith(fresh.harvestTaken()), std::invalid_argument) << arguments[1] << arguments[3];
  }
  // An engine that never ran has no harvest to hand over, and asking for one throws.
  EXPECT_THROW(KeyEngine().harvestTaken(), std::logic_error);
}

}  // namespace
}  // namespace morva
