/*
 * Checks the harvest report's text against a known engine state. comma_grouped turns an integer
 * into comma-grouped digits. harvested_engine builds an engine whose pool is the bytes 0 to 255.
 * harvest_report must render that engine as seven exact lines, or throw std::out_of_range when the
 * pool cannot supply the selected key.
 */
#include "ui/dialogs/harvest_report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/key_engine.h"

namespace morva::test {
namespace {

TEST(HarvestReport, GroupsDigitsInThreesWithCommas) {
  const struct {
    std::uint64_t number;
    const char* text;
  } cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {262144, "262,144"},
      {1234567, "1,234,567"},
      {std::numeric_limits<std::uint64_t>::max(), "18,446,744,073,709,551,615"},
  };
  // The cases cover zero, three digits with no comma, the first comma at 1000, and the uint64
  // maximum of twenty digits, which takes six commas.
  for (const auto& c : cases) EXPECT_EQ(comma_grouped(c.number), c.text);
}

// An engine as a run leaves it: eight keys that are the bytes 0 to 255.
KeyEngine harvested_engine() {
  KeyEngine engine;
  engine.pool.resize(256);
  std::iota(engine.pool.begin(), engine.pool.end(), 0);
  // Eight keys of 32 bytes use all 256 pool bytes, and 8 times 256 bits gives the report's 2,048
  // bits.
  engine.reap = 8;
  engine.keysPossible = 10;
  // Key #3 spans pool bytes 96 to 127, which is why the last expected line runs from 60 to 7f in
  // hex.
  engine.keyIndex = 3;
  // 12,999,999 ns is shown as 12ms, so the report drops the fraction rather than rounding it.
  engine.harvestNanos = 12'999'999;
  engine.duplicateDraws = 1234;
  engine.drawnIndices.reset(1'999'999);
  for (std::uint32_t pixel = 0; pixel < 1'234'567; ++pixel) engine.drawnIndices.insert(pixel);
  return engine;
}

TEST(HarvestReport, WritesTheSevenLines) {
  const std::vector<std::string> expected = {
      "Reaped 8 AES-256 keys (2,048 bits) out of 10 keys POSSIBLE\n",
      "... over 256 BYTEs of harvested data, we have the statistics:\n",
      "... Entropy of  8.0000  with a Mean of 127.5000\n",
      "... Serial Correlation of   0.976654 and a \"Monte Carlo Pi\" of  2.8571 \n",
      "... resulting in 1,024 \"Heads\" (exactly 50% would be 1,024)\n",
      "... taking 12ms to compute, with 1,234 duplicates in 1,234,567 pixels\n",
      "Our selected key is #3 in the entropy pool, and looks like\n"
      "606162636465666768696a6b6c6d6e6f707172737475767778797a7b7c7d7e7f\n",
  };
  // The 1,024 Heads follow from the bytes 0 to 255: each of the eight bit positions is set in
  // exactly 128 of them, which is half of 2,048 bits.
  EXPECT_EQ(harvest_report(harvested_engine()), expected);
}

TEST(HarvestReport, RefusesAKeyThePoolDoesNotHold) {
  KeyEngine engine = harvested_engine();
  engine.keyIndex = 8;
  EXPECT_THROW(harvest_report(engine), std::out_of_range);
  engine.keyIndex = -1;
  EXPECT_THROW(harvest_report(engine), std::out_of_range);
  engine.keyIndex = 0;
  // Key #0 fits in these 255 bytes, yet the call still throws, so the pool must hold all 8 reaped
  // keys of 32 bytes and not only the selected one.
  engine.pool.resize(8 * 32 - 1);
  EXPECT_THROW(harvest_report(engine), std::out_of_range);
}

}  // namespace
}  // namespace morva::test
