#include "services/keypic_pixel_supply.h"

#include <fmt/format.h>

#include "engine/key_engine.h"
#include "services/file_engine.h"
#include "services/service_context.h"
#include "services/settings.h"

namespace morva {

std::optional<std::string> too_few_pixels(const ServiceContext& context, std::uint64_t pixelCount) {
  const std::string mode = harvest_mode_name(context.harvestMode.load());
  KeyEngine engine;
  engine.setMode(mode);
  engine.totalPixels = pixelCount;
  const std::uint64_t allowed = engine.keysAllowed();
  // "ALL available" (0) takes whatever the picture gives, but it must give a key.
  const std::int32_t wanted = keyPoolSize.load();
  const std::uint64_t needed = wanted > 0 ? static_cast<std::uint64_t>(wanted) : 1;
  if (allowed >= needed) return std::nullopt;
  return fmt::format("too few pixels for {} keys (its {} pixels give {} {} keys)", needed, pixelCount, allowed, mode);
}

}  // namespace morva
