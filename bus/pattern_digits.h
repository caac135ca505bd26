#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The two-digit numbers of compiled patterns: 0 to 4095 as two characters of
// the standard Base64 alphabet, high digit first.
namespace rms::pattern_digits {

inline constexpr std::string_view Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

inline void write(std::string& out, std::size_t at, std::size_t number) {
  out[at] = Alphabet[(number >> 6) & 0x3F];
  out[at + 1] = Alphabet[number & 0x3F];
}

// A character outside the alphabet reads as 0. A table lookup, as every
// publish reads these numbers for every queue.
inline std::size_t read(char high, char low) {
  static constexpr std::array<std::uint8_t, 256> values = [] {
    std::array<std::uint8_t, 256> table{};
    for (std::size_t digit = 0; digit < Alphabet.size(); ++digit)
      table[static_cast<unsigned char>(Alphabet[digit])] = static_cast<std::uint8_t>(digit);
    return table;
  }();
  return std::size_t{values[static_cast<unsigned char>(high)]} * 64 + values[static_cast<unsigned char>(low)];
}

}  // namespace rms::pattern_digits
