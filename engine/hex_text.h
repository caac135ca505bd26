// Hexadecimal text of bytes: two lowercase digits per byte, no separators.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morva {

std::string toHexText(std::span<const std::uint8_t> bytes);

// Reads two digits per byte (upper or lower case); empty when a character
// is not a hexadecimal digit or the length is odd.
std::optional<std::vector<std::uint8_t>> fromHexText(std::string_view text);

}  // namespace morva
