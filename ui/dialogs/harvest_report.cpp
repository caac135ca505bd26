/*
 * Turns a finished KeyEngine run into the Entropy Explorer's report lines. It computes statistics
 * over the whole pool, checks that the selected key lies among the reaped keys and inside the
 * pool, then formats the figures and the key as hex, and adds one more line when the engine has a
 * weak-keys message.
 */
#include "ui/dialogs/harvest_report.h"

#include <fmt/format.h>

#include <span>
#include <stdexcept>

#include "engine/hex_text.h"
#include "engine/key_engine.h"
#include "engine/statistics.h"
#include "ui/files/text_locale.h"

namespace morva {

namespace {

// reap keys take reap * 32 bytes of the pool and reap * 256 bits; 1,024 keys make 262,144 bits.
constexpr std::uint64_t KeyBytes = 32;
constexpr std::uint64_t KeyBits = 8 * KeyBytes;

}  // namespace

std::string comma_grouped(std::uint64_t number) { return grouped_digits(number, ',', 3); }

std::vector<std::string> harvest_report(const KeyEngine& engine) {
  const Statistics statistics = computeStatistics(engine.pool);
  const std::uint64_t reap = engine.reap;
  // A negative index turns huge here, but the first test below checks the signed value and rejects
  // it before this one is used.
  const auto keyIndex = static_cast<std::uint64_t>(engine.keyIndex);
  // Throws instead of reading past the pool: with reap 4 the pool needs at least 128 bytes and
  // keyIndex must be 0 to 3.
  if (engine.keyIndex < 0 || keyIndex >= reap || engine.pool.size() < reap * KeyBytes)
    throw std::out_of_range(fmt::format("The key pool holds no key #{}", engine.keyIndex));
  // Key n is bytes n * 32 to n * 32 + 31, so key #2 starts at byte 64.
  const std::span<const std::uint8_t> selected =
      std::span<const std::uint8_t>(engine.pool).subspan(keyIndex * KeyBytes, KeyBytes);
  std::vector<std::string> lines{
      fmt::format("Reaped {} AES-256 keys ({} bits) out of {} keys POSSIBLE\n", reap, comma_grouped(reap * KeyBits),
                  engine.keysPossible),
      fmt::format("... over {} BYTEs of harvested data, we have the statistics:\n", comma_grouped(reap * KeyBytes)),
      fmt::format("... Entropy of {:^8.4f} with a Mean of {:^8.4f}\n", statistics.at("Entropy"), statistics.at("Mean")),
      fmt::format("... Serial Correlation of {:10.6f} and a \"Monte Carlo Pi\" of {:^8.4f}\n",
                  statistics.at("Serial-Corr"), statistics.at("MonteCarloPi")),
      fmt::format("... resulting in {} \"Heads\" (exactly 50% would be {})\n",
                  comma_grouped(static_cast<std::uint64_t>(statistics.at("Heads"))), comma_grouped(reap * KeyBits / 2)),
      fmt::format("... taking {}ms to compute, with {} duplicates in {} pixels\n", engine.harvestNanos / 1000000,
                  comma_grouped(engine.duplicateDraws), comma_grouped(engine.drawnIndices.size())),
      fmt::format("Our selected key is #{} in the entropy pool, and looks like\n{}\n", engine.keyIndex,
                  toHexText(selected)),
  };
  // The statistics of a plain keypic are shown too, with why it gives no keys to encrypt with.
  if (const auto weak = engine.weakKeysMessage()) lines.push_back(*weak + "\n");
  // Each line already ends in a line feed, so a caller can append them as they are.
  return lines;
}

}  // namespace morva
