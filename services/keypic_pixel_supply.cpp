/*
 * Judges, from the harvest mode and key pool size settings of the moment, whether a picture's
 * pixel count gives enough keys. Both functions ask a throwaway KeyEngine how many keys that mode
 * allows for that many pixels.
 */
#include "services/keypic_pixel_supply.h"

#include <fmt/format.h>

#include "engine/key_engine.h"
#include "services/file_engine.h"
#include "services/service_context.h"
#include "services/settings.h"

namespace morva {

namespace {

std::uint64_t keys_allowed(const std::string& mode, std::uint64_t pixelCount) {
  // A fresh engine given only a mode and a pixel count, so nothing else can affect keysAllowed.
  KeyEngine engine;
  engine.setMode(mode);
  engine.totalPixels = pixelCount;
  return engine.keysAllowed();
}

// "ALL available" (0) takes whatever the picture gives, but it must give a key.
std::uint64_t keys_needed(std::int32_t poolSize) { return poolSize > 0 ? static_cast<std::uint64_t>(poolSize) : 1; }

}  // namespace

std::optional<std::string> too_few_pixels(const ServiceContext& context, std::uint64_t pixelCount) {
  const std::string mode = harvest_mode_name(context.harvestMode.load());
  const std::uint64_t allowed = keys_allowed(mode, pixelCount);
  const std::uint64_t needed = keys_needed(keyPoolSize.load());
  // A pool size of 0 needs 1 key, so a picture whose mode allows 0 keys gets the message.
  if (allowed >= needed) return std::nullopt;
  return fmt::format("too few pixels for {} keys (its {} pixels give {} {} keys)", needed, pixelCount, allowed, mode);
}

std::optional<std::int32_t> fitting_key_pool_size(const ServiceContext& context, std::uint64_t pixelCount) {
  const std::uint64_t allowed = keys_allowed(harvest_mode_name(context.harvestMode.load()), pixelCount);
  std::optional<std::int32_t> fitting;
  // Later fitting sizes overwrite earlier ones, so the last fitting size in KeyPoolSizes' order is
  // returned.
  for (const std::int32_t size : KeyPoolSizes)
    if (size > 0 && allowed >= keys_needed(size)) fitting = size;
  // Reached only when no positive size fits but the picture still gives at least one key.
  if (!fitting && allowed >= keys_needed(0)) fitting = 0;
  return fitting;
}

}  // namespace morva
