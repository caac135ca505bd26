// The step between parsing and encryption: pictures, PIN and pixel-supply
// checks, the harvest with its report on standard error, and the key index.
#include <fmt/format.h>

#include <iostream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/key_engine.h"
#include "engine/random_pin.h"
#include "engine/secret_mask.h"
#include "engine/statistics.h"
#include "imaging/stopwatch.h"

namespace morva {
namespace {

constexpr const char* kTooFewPixels = "Need more pixels than available to satisfy entropy request!";

void report(std::ostream* out, const std::string& line) {
  if (!out) return;
  *out << line << '\n';
  out->flush();
}

}  // namespace

// Example: 1,000,000 pixels at 1,000 units per key allow 500 keys. Zero units per key gives zero
// instead of dividing by zero.
std::uint64_t KeyEngine::keysAllowed() const { return unitsPerKey == 0 ? 0 : totalPixels / unitsPerKey / 2; }

void KeyEngine::run() {
  // Loads the picture only when none is held yet. On failure the path is moved out of imagePath,
  // leaving it empty.
  if (!imagePath.empty() && keypic.pixelCount == 0 && !loadPicture(imagePath, keypic)) {
    // The decoder's reason follows, so that a refused keypic says why.
    const std::string refused = std::exchange(imagePath, {});
    throw std::domain_error(fmt::format("No file loaded. {}: {}", refused, keypic.loadFailure));
  }
  if (imagePath.empty() || keypic.pixelCount == 0) throw std::domain_error("No file loaded.");
  if (!extraImagePaths.empty() && !loadExtraPictures()) throw std::domain_error("Failure loading X file(s).");
  settleModeAndCheckPin();
  // With modeNumber 0, no key count is settled here; surveyModes settles its own reap for each
  // mode.
  if (modeNumber != 0) settleReap(keysAllowed());

  if (pin == "*") return surveyPins();
  if (modeName == "*") return surveyModes();
  normalRun();
}

// Adopts a pool harvested elsewhere. The requested key count must settle to exactly the harvest's,
// so a reap of 0 takes all of harvest.keysPossible. Marking the pool as harvested makes encrypt
// check its keys for weakness.
void KeyEngine::runWith(const KeyHarvest& harvest) {
  settleModeAndCheckPin();
  if (pin == "*" || modeName == "*") throw std::invalid_argument("A survey harvests its own pools");
  settleReap(harvest.keysPossible);
  if (harvest.reap != reap) throw std::invalid_argument("The given harvest holds another number of keys");
  reportOptions();
  pool = harvest.pool;
  poolHarvested = true;
  reportPool();
  settleKeyIndex();
}

void KeyEngine::settleModeAndCheckPin() {
  if (modeNumber == 0 && modeName != "*") setMode("");
  if (pinDigits.empty() && pin != "*") throw std::domain_error("PIN is required!");
  if (pin == "*" && modeName == "*") {
    throw std::domain_error("PIN \"*\" and mode \"*\" survey one thing at a time: give a PIN or a mode");
  }
}

// Example: with 500 keys possible, a reap of 0 becomes 500, 600 throws, and 500 or less stays.
// With 0 possible, even a reap of 0 fails the last check.
void KeyEngine::settleReap(std::uint64_t allowed) {
  keysPossible = allowed;
  if (reap == 0) {
    reap = keysPossible;
  } else if (keysPossible < reap) {
    throw std::domain_error(kTooFewPixels);
  }
  // Without a single key there is nothing to harvest or select.
  if (reap == 0) throw std::domain_error(kTooFewPixels);
}

// Harvests 100 random PINs one after another and prints one statistics row for each, with the
// header only before the first. The last PIN stays set afterwards.
void KeyEngine::surveyPins() {
  report(diagnostics, fmt::format("Path={}", imagePath));
  pcg32 pins = randomPinGenerator();
  for (int row = 0; row < 100; ++row) {
    setPin(nextRandomPin(pins));
    prepareHarvest();
    harvest();
    if (!diagnostics) continue;
    const Statistics statistics = computeStatistics(pool);
    if (row == 0) printStatisticsTable(*diagnostics, statistics, TableParts::HeaderOnly, "PIN");
    printStatisticsRow(*diagnostics, pin.view(), statistics);
  }
}

void KeyEngine::surveyModes() {
  report(diagnostics, fmt::format("Path={}", imagePath));
  // The requested reap is put back after the loop, along with mode "*". A mode that allows fewer
  // keys than requested ends the survey, even though rows are already printed.
  const std::uint64_t requested = reap;
  bool first = true;
  for (const auto& [name, number] : modeTable()) {
    setMode(name);
    const std::uint64_t allowed = keysAllowed();
    if (requested != 0 && requested > allowed) throw std::domain_error(kTooFewPixels);
    // "-o 0" surveys every mode with all the keys it allows.
    reap = requested == 0 ? allowed : requested;
    prepareHarvest();
    harvest();
    if (!diagnostics) continue;
    const Statistics statistics = computeStatistics(pool);
    if (first) printStatisticsTable(*diagnostics, statistics, TableParts::HeaderOnly, "Mode");
    first = false;
    printStatisticsRow(*diagnostics, name, statistics);
  }
  reap = requested;
  setMode("*");
}

void KeyEngine::normalRun() {
  reportOptions();
  // Only preparing and running the harvest are timed, not the reports.
  const imaging::Stopwatch stopwatch;
  prepareHarvest();
  harvest();
  harvestNanos = stopwatch.elapsedNanos();
  reportPool();
  settleKeyIndex();
}

void KeyEngine::reportOptions() {
  report(diagnostics, fmt::format("Path={}", imagePath));
  // Reports go to terminals, logs and scrollback: unless the caller showed
  // the PIN already, it and its digits are masked, only their count is told.
  if (reportShowsPin)
    report(diagnostics, fmt::format("PIN*={} => {}", pin.view(), fmt::join(pinDigits, ",")));
  else
    report(diagnostics,
           fmt::format("PIN*={} => {}", SecretMask, fmt::join(std::vector<char>(pinDigits.size(), '*'), ",")));
  report(diagnostics, fmt::format("Mode={}", modeName));
  if (sessionKey) report(diagnostics, fmt::format("SKey={:x}", *sessionKey));
  // Widened before multiplying: AES-256 with a reap of 10 reports 2560 bits.
  const auto bits = static_cast<std::uint64_t>(keyBits);
  report(diagnostics, fmt::format("Reap={} AES-{} keys ({} bits) out of {} keys ({})", reap, keyBits, bits * reap,
                                  keysPossible, bits * keysPossible));
}

void KeyEngine::reportPool() {
  if (diagnostics) printStatisticsTable(*diagnostics, computeStatistics(pool), TableParts::Full);
}

void KeyEngine::settleKeyIndex() {
  // A negative index passes through the unsigned conversion and is reduced modulo reap like any
  // other. Example: index 23 with a reap of 10 becomes 3, and a display entry still at "0:1h" then
  // becomes "3:1h".
  const auto index = static_cast<std::uint64_t>(std::int64_t{keyIndex});
  if (index >= reap) keyIndex = static_cast<std::int32_t>(index % reap);
  if (displayMap["s"] == "0:1h" && keyIndex != 0) displayMap["s"] = fmt::format("{}:1h", keyIndex);
}

}  // namespace morva
