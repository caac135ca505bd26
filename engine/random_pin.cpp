#include "engine/random_pin.h"

#include <fmt/format.h>

#include <cstdint>

#include "engine/secure_random.h"

namespace morva {

pcg32 randomPinGenerator() {
  pcg32 generator(0, 0);
  generator.seed(secureRandom32());  // the default stream
  return generator;
}

std::string nextRandomPin(pcg32& generator) {
  std::uint32_t draw;
  do draw = generator();
  while (draw < 967296);  // keeps the six digits uniform: 2^32 - 967296 is a multiple of 10^6
  return fmt::format("{:06}", draw % 1000000);
}

}  // namespace morva
