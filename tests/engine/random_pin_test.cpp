// Random PINs: the generator's default-stream seeding and the six digits.
#include "engine/random_pin.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <regex>

namespace morva {
namespace {

constexpr std::uint64_t kMultiplier = 6364136223846793005u;
constexpr std::uint64_t kDefaultIncrement = 1442695040888963407u;

// One step of the generator from a given state, as PCG32 (XSH RR) defines it.
std::uint32_t output(std::uint64_t old) {
  return std::rotr(static_cast<std::uint32_t>(((old >> 18) ^ old) >> 27), static_cast<int>(old >> 59));
}

// A generator seeded as randomPinGenerator seeds it, from a known seed.
pcg32 seeded(std::uint32_t seed) {
  pcg32 generator(0, 0);
  generator.seed(seed);
  return generator;
}

TEST(RandomPin, SeedsTheDefaultStream) {
  for (const std::uint32_t seed : {0u, 1u, 4000000000u}) {
    pcg32 generator = seeded(seed);
    std::uint64_t state = (seed + kDefaultIncrement) * kMultiplier + kDefaultIncrement;
    for (int step = 0; step < 3; ++step, state = state * kMultiplier + kDefaultIncrement) {
      EXPECT_EQ(generator(), output(state)) << seed;
    }
  }
  pcg32 random = randomPinGenerator();
  EXPECT_EQ(random.stream(), kDefaultIncrement >> 1);
}

TEST(RandomPin, SkipsDrawsThatWouldFavourLowPins) {
  // A seed whose first draw is below 967296 and whose second is not.
  std::uint32_t seed = 0;
  for (;; ++seed) {
    pcg32 probe = seeded(seed);
    if (probe() < 967296 && probe() >= 967296) break;
  }
  pcg32 draws = seeded(seed);
  draws();
  const std::uint32_t kept = draws();
  pcg32 generator = seeded(seed);
  EXPECT_EQ(nextRandomPin(generator), fmt::format("{:06}", kept % 1000000));
  EXPECT_EQ(generator, draws);

  pcg32 random = randomPinGenerator();
  for (int pin = 0; pin < 100; ++pin) EXPECT_TRUE(std::regex_match(nextRandomPin(random), std::regex("[0-9]{6}")));
}

}  // namespace
}  // namespace morva
