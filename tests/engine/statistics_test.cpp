// Randomness statistics of a pool and their table.
#include "engine/statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <sstream>

namespace morva {
namespace {

// Takes the bytes by value so each case can pass a brace list or a vector straight to
// computeStatistics.
Statistics of(std::vector<std::uint8_t> bytes) { return computeStatistics(bytes); }

TEST(Statistics, EdgeCases) {
  const Statistics empty = of({});
  // An empty pool still gives the full map: counts and entropy are 0, while Mean and MonteCarloPi
  // are NaN.
  EXPECT_EQ(empty.at("Count"), 0);
  EXPECT_EQ(empty.at("Heads"), 0);
  EXPECT_EQ(empty.at("Entropy"), 0);
  // The constant pool below reports this same -100000, so an empty pool and a pool of one repeated
  // byte share it.
  EXPECT_EQ(empty.at("Serial-Corr"), -100000);
  EXPECT_TRUE(std::isnan(empty.at("Mean")));
  EXPECT_TRUE(std::isnan(empty.at("MonteCarloPi")));
  // All six names are present even with no input, which is why the table printer below can rely on
  // them.
  EXPECT_EQ(empty.size(), 6u);

  // Five bytes still give NaN here, while the six-byte pools at the end of this test give numbers.
  EXPECT_TRUE(std::isnan(of({1, 2, 3, 4, 5}).at("MonteCarloPi")));

  // Bytes 0..255 each once: entropy is exactly 8 bits, the mean is (0+255)/2 = 127.5, and Heads is
  // 256 bytes × 4 set bits on average = 1024.
  std::vector<std::uint8_t> ramp(256);
  std::iota(ramp.begin(), ramp.end(), 0);
  const Statistics all = of(ramp);
  EXPECT_EQ(all.at("Entropy"), 8);
  EXPECT_EQ(all.at("Mean"), 127.5);
  EXPECT_EQ(all.at("Heads"), 1024);
  EXPECT_EQ(all.at("Count"), 256);

  const Statistics constant = of(std::vector<std::uint8_t>(50, 7));
  EXPECT_EQ(constant.at("Entropy"), 0);
  EXPECT_EQ(constant.at("Serial-Corr"), -100000);

  EXPECT_EQ(of({0, 0, 0, 0, 0, 0}).at("MonteCarloPi"), 4);
  EXPECT_EQ(of({255, 255, 255, 255, 255, 255}).at("MonteCarloPi"), 0);
}

// With 20 alternating bytes the wrap-around pair (last 255, first 0) is also (255,0), so no pair
// breaks the pattern and the correlation is exactly -1.
TEST(Statistics, SerialCorrelationTreatsTheBytesAsARing) {
  // 0,255 alternating: every neighbour pair, the closing pair included, is (0,255).
  std::vector<std::uint8_t> alternating;
  for (int i = 0; i < 10; ++i) alternating.insert(alternating.end(), {0, 255});
  EXPECT_DOUBLE_EQ(of(alternating).at("Serial-Corr"), -1);
}

TEST(Statistics, TableLayout) {
  const Statistics statistics = of({0, 0, 0, 0, 0, 0});
  // Each column is right-aligned in 12 characters and followed by a space; value cells end in a
  // comma instead.
  const std::string header = "       Count      Entropy        Heads         Mean MonteCarloPi  Serial-Corr \n";
  const std::string dashes = "------------ ------------ ------------ ------------ ------------ ------------ \n";
  const std::string values = "           6,           0,           0,           0,           4,     -100000,\n";

  std::ostringstream full;
  printStatisticsTable(full, statistics, TableParts::Full);
  EXPECT_EQ(full.str(), header + dashes + values);

  std::ostringstream labelled;
  // A label first adds a column 10 wide plus a space, holding "PIN" in the header and ten dashes
  // under it; printStatisticsRow then puts its own label, here "012345", in that column.
  printStatisticsTable(labelled, statistics, TableParts::HeaderOnly, "PIN");
  printStatisticsRow(labelled, "012345", statistics);
  EXPECT_EQ(labelled.str(), "       PIN " + header + "---------- " + dashes + "    012345 " + values);

  std::ostringstream row;
  printStatisticsTable(row, of({1, 2, 3}), TableParts::ValuesOnly);
  // For {1,2,3}: entropy is log2(3) = 1.58496, the mean is 2, Heads is 1+1+2 = 4 set bits, and
  // MonteCarloPi prints as -nan.
  EXPECT_EQ(row.str(), "           3,     1.58496,           4,           2,        -nan,        -0.5,\n");
}

}  // namespace
}  // namespace morva
