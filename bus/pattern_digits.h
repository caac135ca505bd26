#pragma once

#include <string>
#include <string_view>

// The two-digit numbers of compiled patterns: 0 to 4095 as two characters of
// the standard Base64 alphabet, high digit first.
namespace rms::pattern_digits {

inline constexpr std::string_view Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

inline void write(std::string& out, std::size_t at, std::size_t number)
{
    out[at] = Alphabet[(number >> 6) & 0x3F];
    out[at + 1] = Alphabet[number & 0x3F];
}

// A character outside the alphabet reads as 0.
inline std::size_t read(char high, char low)
{
    const auto digit = [](char c) {
        const std::size_t at = Alphabet.find(c);
        return at == std::string_view::npos ? 0 : at;
    };
    return digit(high) * 64 + digit(low);
}

}  // namespace rms::pattern_digits
