/*
 * Parses switch arguments into numbers, key bytes, pool counts and an I/O configuration. The
 * leading-number readers wrap std::stoi, std::stoll and std::stoull and rename their exceptions.
 * The remaining readers parse by hand and return an empty optional, or skip bad parts, instead of
 * throwing.
 */
#include "engine/switch_arguments.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace morva::switch_arguments {
namespace {

// Runs a standard number reader and reports its failures under the reader's name.
template <typename Reader>
auto readNumber(const char* name, Reader reader) {
  // Only the two exception kinds the std number readers throw are renamed, so "x" gives "invalid
  // stoll argument".
  try {
    return reader();
  } catch (const std::invalid_argument&) {
    throw std::invalid_argument(std::string("invalid ") + name + " argument");
  } catch (const std::out_of_range&) {
    throw std::out_of_range(std::string(name) + " argument out of range");
  }
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::int32_t leadingInt(std::string_view text) {
  return readNumber("stoi", [&] { return std::stoi(std::string(text)); });
}

std::int64_t leadingLongLong(std::string_view text) {
  return readNumber("stoll", [&] { return std::stoll(std::string(text)); });
}

std::uint64_t leadingHex(std::string_view text) {
  // Base 16 reads "ff" as 255 and "0x10" as 16.
  return readNumber("stoull", [&] { return std::stoull(std::string(text), nullptr, 16); });
}

std::optional<std::int32_t> keyIndex(std::string_view text) {
  const std::string copy(text);
  // strtoll sets errno only on failure, so a leftover ERANGE would otherwise reject a valid index.
  errno = 0;
  // With no digits, strtoll returns 0, so "abc" yields index 0. "3000000000" fits a long long but
  // not 32 bits, so it yields empty.
  const long long value = std::strtoll(copy.c_str(), nullptr, 10);
  if (errno == ERANGE || value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

SecretBytes keyBytes(std::string_view text) {
  SecretBytes bytes;
  // Steps two characters at a time, so "a1b" gives the single byte 0xa1.
  for (std::size_t at = 0; at + 1 < text.size(); at += 2) {
    const std::string_view pair = text.substr(at, 2);
    const bool negative = pair[0] == '-';
    int value = 0;
    bool anyDigit = false;
    // A leading '-' is skipped and the value negated, so "-5" becomes -5, stored as 0xfb.
    for (std::size_t i = negative ? 1 : 0; i < pair.size(); ++i) {
      const int digit = hexDigit(pair[i]);
      // Reading stops at the first non-hex character, so "5z" gives 5 and "zz" gives nothing.
      if (digit < 0) break;
      value = value * 16 + digit;
      anyDigit = true;
    }
    if (anyDigit) bytes.push_back(static_cast<std::uint8_t>(negative ? -value : value));
  }
  return bytes;
}

std::uint64_t poolCount(std::string_view text) {
  std::uint64_t count = 1;
  // Only a leading digit or sign starts a number, and leadingLongLong throws for a bare "+".
  if (!text.empty() && ((text[0] >= '0' && text[0] <= '9') || text[0] == '+' || text[0] == '-')) {
    count = static_cast<std::uint64_t>(leadingLongLong(text));
  }
  // A 'k' anywhere multiplies, so "4k" gives 4096 and "k" alone gives 1024.
  if (text.find('k') != std::string_view::npos) count *= 1024;
  return count;
}

std::optional<IoConfig> ioConfig(std::string_view text, std::string_view defaultMarker) {
  IoConfig result;
  // Splits at the first colon only, so "0_:A:B" has config "0_" and marker "A:B".
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    result.config = std::string(text);
    result.endMarker = std::string(defaultMarker);
  } else {
    result.config = std::string(text.substr(0, colon));
    result.endMarker = std::string(text.substr(colon + 1));
  }
  const std::string& c = result.config;
  // A single character passes only as '0' or 'f'. Longer text passes on its first character being
  // '0' or 'f', or its second being '1', '_' or 'f', so "x1" passes, "xy" fails and empty fails.
  const bool accepted =
      c.size() == 1 ? (c[0] == '0' || c[0] == 'f')
                    : c.size() >= 2 && (c[0] == '0' || c[0] == 'f' || c[1] == '1' || c[1] == '_' || c[1] == 'f');
  if (!accepted) return std::nullopt;
  return result;
}

}  // namespace morva::switch_arguments
