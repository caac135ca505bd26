#pragma once

// Whether a picture has pixels enough to be a keypic for the file
// operations as the settings stand: the number of keys to harvest and the
// harvest mode decide how many it needs.

#include <cstdint>
#include <optional>
#include <string>

namespace morva {

struct ServiceContext;

// "too few pixels for <keys> keys (its <pixels> pixels give <allowed>
// <mode> keys)" for a picture too small for what the file operations
// harvest now; nothing for one that will do.
std::optional<std::string> too_few_pixels(const ServiceContext& context, std::uint64_t pixelCount);

// The largest count of keys to harvest that the window offers and that a
// picture of so many pixels gives under the harvest mode of the moment; 0
// (all it allows) when it gives fewer but at least one key; nothing when it
// gives none.
std::optional<std::int32_t> fitting_key_pool_size(const ServiceContext& context, std::uint64_t pixelCount);

}  // namespace morva
