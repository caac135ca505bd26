// Key harvesting: a PCG32 generator seeded from the PIN, the factor and the
// picture digests draws distinct pixels; the mode turns their colour bytes
// into key bytes. Nothing random enters, so the same inputs always give the
// same pool, and a larger pool begins with the keys of a smaller one.
#include <bit>
#include <stdexcept>

#include "engine/key_engine.h"
#include "engine/seed_mixing.h"

namespace morva {
namespace {

// Keypic orientation for each value of the sixth PIN digit.
constexpr std::int32_t kPinOrientation[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 3};

using SeedValues = std::vector<std::uint32_t, LockedAllocator<std::uint32_t>>;

void appendSignExtended(SeedValues& values, std::string_view bytes) {
  for (const char c : bytes)
    values.push_back(static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c))));
}

void appendSignExtended(SeedValues& values, const std::array<std::uint8_t, 32>& digest) {
  appendSignExtended(values, std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

}  // namespace

void KeyEngine::prepareHarvest(std::optional<std::int32_t> orientationOverride) {
  keypic.setOrientation(orientationOverride.value_or(pinDigits.size() == 6 ? kPinOrientation[pinDigits[5]] : 0));

  SeedValues seed(pinDigits.begin(), pinDigits.end());
  const std::string_view text = pin.view();
  appendSignExtended(seed, text.substr(0, text.size() < 6 ? text.size() : text.size() - 6));
  appendSignExtended(seed, factor);
  appendSignExtended(seed, keypic.digest);
  for (const PixelImage& extra : extraImages) appendSignExtended(seed, extra.digest);

  const std::array<std::uint32_t, 4> words = mixSeed(seed);
  // pcg32(initial state, stream): increment = stream * 2 + 1, state = (initial + increment) * multiplier + increment.
  generator = pcg32(words[2] | std::uint64_t{words[3]} << 32, words[0] | std::uint64_t{words[1]} << 32);
  if (sessionKey) generator.set_stream(*sessionKey);  // replaces the increment only
  lookahead.start(generator);

  drawRange = {0, static_cast<std::uint32_t>(totalPixels - 1)};
  pool.clear();
  poolHarvested = true;
  drawnIndices.reset(drawRange.second);
  duplicateDraws = 0;
}

PixelImage::Rgb KeyEngine::drawPixel() {
  const std::uint32_t range = drawRange.second - drawRange.first;
  const int bits = std::bit_width(range);
  for (;;) {
    std::uint32_t value;
    do {
      const std::uint32_t output = generator();
      const std::uint32_t ahead = lookahead.next();
      prefetchSpacePixel(drawRange.first + std::uint64_t{bits == 0 ? 0 : ahead >> (32 - bits)});
      value = bits == 0 ? 0 : output >> (32 - bits);
    } while (value > range);
    const std::uint32_t number = drawRange.first + value;
    if (drawnIndices.insert(number)) return spacePixel(number);
    ++duplicateDraws;
  }
}

void KeyEngine::harvest() {
  const std::uint64_t units = unitsPerKey * reap;
  switch (modeNumber) {
    case 1: return harvestLowXor(units);
    case 2: return harvestPixelXor(units);
    case 3: return harvestLowMerge(units);
    case 4: return harvestProduct(units);
    case 5: return harvestColorCode(units);
    case 6: return harvestSimplePix(units);
    default: throw std::logic_error("No harvest mode selected");
  }
}

// One bit per three pixels: the low bit of R^G^B accumulated over them.
void KeyEngine::harvestLowXor(std::uint64_t units) {
  std::uint8_t accumulator = 0;
  std::uint8_t byte = 0;
  int bitsInByte = 0;
  for (std::uint64_t u = 0; u < units; ++u) {
    const auto [r, g, b] = drawPixel();
    accumulator ^= static_cast<std::uint8_t>(r ^ g ^ b);
    if (u % 3 != 2) continue;
    byte = static_cast<std::uint8_t>(byte << 1 | (accumulator & 1));
    accumulator = 0;
    if (++bitsInByte == 8) {
      pool.push_back(byte);
      byte = 0;
      bitsInByte = 0;
    }
  }
}

// A running R^G^B over all pixels, sampled after every third.
void KeyEngine::harvestPixelXor(std::uint64_t units) {
  std::uint8_t accumulator = 0;
  for (std::uint64_t u = 0; u < units; ++u) {
    const auto [r, g, b] = drawPixel();
    accumulator ^= static_cast<std::uint8_t>(r ^ g ^ b);
    if (u % 3 == 2) pool.push_back(accumulator);
  }
}

// One byte per pixel: a channel's low two bits over the other two's low three.
void KeyEngine::harvestLowMerge(std::uint64_t units) {
  for (std::uint64_t u = 0; u < units; ++u) {
    const auto [r, g, b] = drawPixel();
    int merged;
    switch (u % 3) {
      case 0: merged = b << 6 | (g & 7) << 3 | (r & 7); break;
      case 1: merged = r << 6 | (b & 7) << 3 | (g & 7); break;
      default: merged = g << 6 | (r & 7) << 3 | (b & 7); break;
    }
    pool.push_back(static_cast<std::uint8_t>(merged));
  }
}

// One byte per pixel: the product of its channels, a zero channel counting as 1.
void KeyEngine::harvestProduct(std::uint64_t units) {
  const auto nonZero = [](std::uint8_t v) { return v == 0 ? 1u : unsigned{v}; };
  for (std::uint64_t u = 0; u < units; ++u) {
    const auto [r, g, b] = drawPixel();
    pool.push_back(static_cast<std::uint8_t>(nonZero(r) * nonZero(g) * nonZero(b)));
  }
}

// Whole pixels, the last one cut to the bytes the unit count leaves.
void KeyEngine::harvestColorCode(std::uint64_t units) {
  const std::uint64_t leftover = units % 3;
  const std::uint64_t whole = leftover == 0 ? units : units - 1;
  for (std::uint64_t p = 0; p < whole; ++p) {
    const auto rgb = drawPixel();
    pool.insert(pool.end(), rgb.begin(), rgb.end());
  }
  if (leftover != 0) {
    const auto rgb = drawPixel();
    pool.insert(pool.end(), rgb.begin(), rgb.begin() + static_cast<std::ptrdiff_t>(leftover));
  }
}

// The channels of each drawn pixel in turn, one byte per unit.
void KeyEngine::harvestSimplePix(std::uint64_t units) {
  PixelImage::Rgb rgb{};
  for (std::uint64_t u = 0; u < units; ++u) {
    if (u % 3 == 0) rgb = drawPixel();
    pool.push_back(rgb[u % 3]);
  }
}

}  // namespace morva
