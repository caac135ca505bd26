// Seed-sequence mixing of the harvest seed values into four 32-bit words: the
// standard seed-sequence algorithm, worked in place so the values (PIN digits
// and PIN bytes among them) are never copied into storage we cannot wipe.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace morva {

std::array<std::uint32_t, 4> mixSeed(std::span<const std::uint32_t> values);

}  // namespace morva
