/*
 * Names a FileSettings in menu words and finds the cipher and harvest mode that decrypt a drive
 * file by trying each pair in turn. find_fitting_settings calls decrypts_with for each pair other
 * than the one already tried, and decrypts_with prepares a KeyEngine for decryption and verifies
 * the file, turning any exception into false.
 */
#include "services/fitting_settings.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>

#include "engine/key_engine.h"
#include "services/source_file.h"

namespace morva {

namespace {

constexpr auto CipherCount = static_cast<std::int32_t>(CipherNames.size());
constexpr auto ModeCount = static_cast<std::int32_t>(KeyEngine::kHarvestModeNames.size());

}  // namespace

std::string settings_text(const FileSettings& settings) {
  // Indices out of range are clamped, not rejected: encryption 7 names the last cipher and -1 the
  // first.
  const auto cipher = static_cast<std::size_t>(std::clamp(settings.encryption, 0, CipherCount - 1));
  const auto mode = static_cast<std::size_t>(std::clamp(settings.harvestMode, 0, ModeCount - 1));
  return fmt::format("{}, harvest mode {}", CipherNames[cipher], KeyEngine::kHarvestModeNames[mode]);
}

bool decrypts_with(ServiceContext& context, const BindingLookup& binding, const FileSettings& settings,
                   const std::string& file) {
  KeyEngine engine;
  try {
    prepare_engine_quietly(context, binding, engine,
                           file_operation_arguments(FileDirection::Decrypt, binding, settings, file, std::nullopt));
    const SourceFile input(context, file, "nothing decrypted");
    engine.verify(input.path().string());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<FileSettings> find_fitting_settings(ServiceContext& context, const BindingLookup& binding,
                                                  const FileSettings& tried, const std::string& file,
                                                  const std::function<bool()>& goOn) {
  for (std::int32_t mode = 0; mode < ModeCount; ++mode)
    for (std::int32_t cipher = 0; cipher < CipherCount; ++cipher) {
      // Only cipher and mode vary; keyPoolSize is carried over from tried, so a candidate equals
      // tried only when both indices match.
      const FileSettings candidate{cipher, mode, tried.keyPoolSize};
      if (candidate == tried) continue;
      const bool fits = decrypts_with(context, binding, candidate, file);
      if (fits) return candidate;
      // goOn is asked only after a try that did not fit, never after the one that fits.
      if (!goOn()) return std::nullopt;
    }
  return std::nullopt;
}

// Every pair of cipher and mode less the one equal to tried: three ciphers and M modes give 3M -
// 1.
std::size_t fitting_settings_tries() { return static_cast<std::size_t>(CipherCount * ModeCount - 1); }

}  // namespace morva
