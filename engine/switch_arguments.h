// Readers for the arguments of the key engine's switches. Each follows the
// number-reading rules the switches have always had, messages included.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/secret_bytes.h"

namespace morva::switch_arguments {

// Leading decimal int: blanks and a sign allowed, trailing text ignored.
// Throws "invalid stoi argument" / "stoi argument out of range".
std::int32_t leadingInt(std::string_view text);

// Leading decimal 64-bit number. Throws "invalid stoll argument" / "stoll argument out of range".
std::int64_t leadingLongLong(std::string_view text);

// Leading unsigned hexadecimal number, "0x" prefix accepted.
// Throws "invalid stoull argument" / "stoull argument out of range".
std::uint64_t leadingHex(std::string_view text);

// Key index: leading decimal with optional sign, no digits gives 0;
// empty when the number lies outside the signed 32-bit range.
std::optional<std::int32_t> keyIndex(std::string_view text);

// Key bytes read in character pairs, each an optionally negated hexadecimal
// number; pairs without a digit are skipped, a final odd character ignored.
SecretBytes keyBytes(std::string_view text);

// Pool count: leading number when the text starts with a digit or sign,
// otherwise 1; multiplied by 1024 when the text holds a 'k'.
std::uint64_t poolCount(std::string_view text);

struct IoConfig {
  std::string config;
  std::string endMarker;
};
// "config[:marker]"; empty when the configuration is not accepted.
std::optional<IoConfig> ioConfig(std::string_view text, std::string_view defaultMarker);

}  // namespace morva::switch_arguments
