// The engine's harvest as a value and the options that shape it.
#include "engine/key_harvest.h"

#include <stdexcept>
#include <string_view>

#include "engine/key_engine.h"

namespace morva {
namespace {

void appendNumber(SecretBytes& bytes, std::uint64_t value) {
  for (int shift = 0; shift < 64; shift += 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Length first, so that no two lists of texts encode alike.
void appendText(SecretBytes& bytes, std::string_view text) {
  appendNumber(bytes, text.size());
  bytes.insert(bytes.end(), text.begin(), text.end());
}

}  // namespace

PoolShape KeyEngine::poolShape() const {
  SecretBytes encoded;
  // PIN and factor seed the draw; the PIN's digits also turn the keypic.
  appendText(encoded, pin.view());
  appendText(encoded, factor);
  appendNumber(encoded, sessionKey ? 1 : 0);
  appendNumber(encoded, sessionKey.value_or(0));
  appendText(encoded, modeName);
  appendNumber(encoded, static_cast<std::uint64_t>(std::int64_t{modeNumber}));
  // The units per key follow the key size at the moment the mode was set.
  appendNumber(encoded, unitsPerKey);
  appendNumber(encoded, static_cast<std::uint64_t>(std::int64_t{keyBits}));
  appendNumber(encoded, reap);
  appendText(encoded, imagePath);
  appendNumber(encoded, extraImagePaths.size());
  for (const std::string& path : extraImagePaths) appendText(encoded, path);
  return PoolShape(std::move(encoded));
}

KeyHarvest KeyEngine::harvestTaken() const {
  if (!poolHarvested || pool.empty()) throw std::logic_error("The key pool holds no harvest");
  return KeyHarvest{pool, reap, keysPossible};
}

}  // namespace morva
