// The operating system's cryptographic random source.
#pragma once

#include <cstdint>
#include <span>

namespace morva {

void fillSecureRandom(std::span<std::uint8_t> bytes);
std::uint32_t secureRandom32();

}  // namespace morva
