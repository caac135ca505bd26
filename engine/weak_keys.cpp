// The judgement of a harvest as keys. A flat, two-colour or otherwise plain
// keypic gives a pool whose keys repeat or whose bytes take only a few
// values; a plain white keypic gives keys of all 0xff bytes for every PIN.
// Random keys of 96 bits or more never repeat by chance. Plain pictures give
// at most log2(6) = 2.58 bits of entropy per byte, photos with detail over 6
// in every mode, so the line is drawn at 2.7 bits, and lower for pools too
// small to show that much: at half of what their byte count allows.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/key_engine.h"
#include "engine/statistics.h"

namespace morva {
namespace {

constexpr double kLeastEntropy = 2.7;  // bits per byte

bool keysRepeat(std::span<const std::uint8_t> pool, std::size_t keyBytes, std::uint64_t keys) {
  // Pointers only, wiped when done: their order tells the keys' order.
  std::vector<const std::uint8_t*, WipingAllocator<const std::uint8_t*>> starts;
  starts.reserve(static_cast<std::size_t>(keys));
  for (std::uint64_t i = 0; i < keys; ++i) starts.push_back(pool.data() + i * keyBytes);
  const auto less = [keyBytes](const std::uint8_t* a, const std::uint8_t* b) {
    return std::memcmp(a, b, keyBytes) < 0;
  };
  std::sort(starts.begin(), starts.end(), less);
  return std::adjacent_find(starts.begin(), starts.end(), [keyBytes](const std::uint8_t* a, const std::uint8_t* b) {
           return std::memcmp(a, b, keyBytes) == 0;
         }) != starts.end();
}

}  // namespace

std::optional<std::string> KeyEngine::weakKeysMessage() const {
  const auto keyBytes = static_cast<std::size_t>(keyBits / 8);
  if (keyBytes == 0 || pool.empty()) return std::nullopt;
  const std::uint64_t keys = std::min<std::uint64_t>(reap, pool.size() / keyBytes);

  std::string fault;
  if (keysRepeat(pool, keyBytes, keys)) {
    fault = "repeats keys";
  } else {
    const double most = std::log2(static_cast<double>(std::min<std::size_t>(pool.size(), 256)));
    const double least = std::min(kLeastEntropy, most / 2);
    const double entropy = computeStatistics(pool).at("Entropy");
    if (entropy >= least) return std::nullopt;
    fault = fmt::format("has only {:.2f} bits of entropy per byte where at least {:.2f} are needed", entropy, least);
  }
  return fmt::format(
      "The keypic is too plain to give keys: its harvest {}, so anyone could decrypt what is encrypted with it. "
      "Choose a photo with detail as keypic.",
      fault);
}

}  // namespace morva
