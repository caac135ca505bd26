/*
 * Mixes any number of 32-bit values into four words, in place. A first pass folds in the count and
 * then each value, one per round. A second pass of four rounds stirs the words again.
 */
#include "engine/seed_mixing.h"

#include <algorithm>

namespace morva {

std::array<std::uint32_t, 4> mixSeed(std::span<const std::uint32_t> values) {
  std::array<std::uint32_t, 4> w;
  w.fill(0x8B8B8B8Bu);
  const auto t = [](std::uint32_t x) { return x ^ (x >> 27); };
  const std::size_t s = values.size();
  // At least four rounds run: three values give k = 0 to 3, where k = 0 adds the count 3 and k = 1
  // to 3 add the values.
  const std::size_t m = std::max<std::size_t>(s + 1, 4);
  for (std::size_t k = 0; k < m; ++k) {
    const std::uint32_t r1 = 1664525u * t(w[k % 4] ^ w[(k + 1) % 4] ^ w[(k + 3) % 4]);
    std::uint32_t r2 = r1 + static_cast<std::uint32_t>(k == 0 ? s : k % 4);
    if (k >= 1 && k <= s) r2 += values[k - 1];
    w[(k + 1) % 4] += r1;
    w[(k + 2) % 4] += r2;
    w[k % 4] = r2;
  }
  // Four more rounds use sums and exclusive-or in place of the first pass's order.
  for (std::size_t k = m; k < m + 4; ++k) {
    const std::uint32_t r3 = 1566083941u * t(w[k % 4] + w[(k + 1) % 4] + w[(k + 3) % 4]);
    const std::uint32_t r4 = r3 - static_cast<std::uint32_t>(k % 4);
    w[(k + 1) % 4] ^= r3;
    w[(k + 2) % 4] ^= r4;
    w[k % 4] = r4;
  }
  return w;
}

}  // namespace morva
