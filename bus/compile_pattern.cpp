/*
 * Compiles a UTF-8 glob pattern into a string of '#', two length digits and one token per element:
 * '*' and '?' copied, a literal run as '=' with its byte length and bytes, an ASCII set as '{'
 * with 32 hex digits of a 128-bit map, and any other set as '[' with a negation flag, its length,
 * '+' members or '-' ranges, and ']'. Each length is written by pattern_digits::write into its two
 * placeholders once its extent is known.
 */
#include <bitset>
#include <stdexcept>
#include <vector>

#include "bus/pattern_digits.h"
#include "bus/tag_pattern.h"
#include "bus/utf8.h"

namespace rms {
namespace {

constexpr std::size_t DigitsLength = 2;

// One member or inclusive range of a set body, as code points.
struct SetItem {
  char32_t low;
  char32_t high;
  bool isRange;
};

// Splits a set body into its items: a character followed by "-" and one
// more character forms a range; a "-" at the end is a member.
std::vector<SetItem> set_items(std::string_view body) {
  std::vector<char32_t> chars;
  for (std::size_t pos = 0; pos < body.size();) chars.push_back(utf8::next(body, pos));
  std::vector<SetItem> items;
  // "a-cx-" gives the range a to c, then x and '-' as members, since after x too few characters
  // remain for a range.
  for (std::size_t k = 0; k < chars.size();) {
    if (k + 2 < chars.size() && chars[k + 1] == U'-') {
      items.push_back({chars[k], chars[k + 2], true});
      k += 3;
    } else {
      items.push_back({chars[k], chars[k], false});
      k += 1;
    }
  }
  return items;
}

void append_ascii_set(std::string& out, bool negated, bool bracketMember, const std::vector<SetItem>& items) {
  std::bitset<128> set;
  // A negated set starts full and its members are cleared.
  if (negated) set.set();
  const auto mark = [&](char32_t low, char32_t high) {
    // A reversed range such as z-a marks nothing.
    for (char32_t c = low; c <= high; ++c) set[c] = !negated;
  };
  if (bracketMember) mark(U']', U']');
  for (const SetItem& item : items) mark(item.low, item.high);
  out += '{';
  static constexpr char hexDigits[] = "0123456789abcdef";
  // Digits run from high bits to low, each covering four code points: the first holds 124 to 127
  // and the last 0 to 3, so 'a' (97) alone yields 2 as the eighth digit.
  for (int bit = 124; bit >= 0; bit -= 4)
    out += hexDigits[set.test(bit) | set.test(bit + 1) << 1 | set.test(bit + 2) << 2 | set.test(bit + 3) << 3];
}

void append_list_set(std::string& out, bool negated, bool bracketMember, const std::vector<SetItem>& items) {
  out += '[';
  out += negated ? '1' : '0';
  const std::size_t lengthAt = out.size();
  out.append(DigitsLength, ' ');
  if (bracketMember) out += "+]";
  for (const SetItem& item : items) {
    out += item.isRange ? '-' : '+';
    utf8::append(out, item.low);
    if (item.isRange) utf8::append(out, item.high);
  }
  const std::size_t itemsLength = out.size() - lengthAt - DigitsLength;
  out += ']';
  // Past MaxCompiledPattern the placeholders stay blank, since compile_pattern throws after this
  // token.
  if (out.size() <= MaxCompiledPattern) pattern_digits::write(out, lengthAt, itemsLength);
}

// Compiles the set that starts at pattern[start] == '[' and returns the
// position after its closing "]".
std::size_t compile_set(std::string& out, std::string_view pattern, std::size_t start) {
  std::size_t pos = start + 1;
  // '!' or '^' right after '[' negates, and a ']' right after that is a member, so "[!]a]"
  // excludes ']' and 'a'.
  const bool negated = pos < pattern.size() && (pattern[pos] == '!' || pattern[pos] == '^');
  if (negated) ++pos;
  const bool bracketMember = pos < pattern.size() && pattern[pos] == ']';
  if (bracketMember) ++pos;
  const std::size_t close = pattern.find(']', pos);
  if (close == std::string_view::npos)
    throw std::invalid_argument("Missing terminating ']' for character class @ " + std::string(pattern.substr(start)));
  const std::string_view body = pattern.substr(pos, close - pos);
  const std::vector<SetItem> items = set_items(body);
  bool ascii = true;
  // Only the body's bytes decide; a leading ']' member is ASCII either way.
  for (const char c : body) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii)
    append_ascii_set(out, negated, bracketMember, items);
  else
    append_list_set(out, negated, bracketMember, items);
  return close + 1;
}

std::size_t compile_literal(std::string& out, std::string_view pattern, std::size_t start) {
  // A literal runs up to the next wildcard or '['; a lone ']' stays literal, and its length counts
  // bytes, not characters.
  std::size_t end = pattern.find_first_of("?*[", start);
  if (end == std::string_view::npos) end = pattern.size();
  out += '=';
  const std::size_t lengthAt = out.size();
  out.append(DigitsLength, ' ');
  out.append(pattern.substr(start, end - start));
  if (out.size() <= MaxCompiledPattern) pattern_digits::write(out, lengthAt, end - start);
  return end;
}

}  // namespace

std::string compile_pattern(std::string_view pattern) {
  if (!utf8::valid(pattern)) throw std::invalid_argument("Pattern string is not valid UTF-8.");
  std::string out = "#";
  out.append(DigitsLength, ' ');
  for (std::size_t pos = 0; pos < pattern.size();) {
    const std::size_t tokenStart = pos;
    switch (pattern[pos]) {
      case '*':
      case '?': out += pattern[pos++]; break;
      case '[': pos = compile_set(out, pattern, pos); break;
      default: pos = compile_literal(out, pattern, pos); break;
    }
    if (out.size() > MaxCompiledPattern)
      throw std::length_error("Exceeded allowed compiled pattern size @ " + std::string(pattern.substr(tokenStart)));
  }
  // An empty pattern compiles to an empty string rather than a bare header.
  if (out.size() == 1 + DigitsLength) return {};
  pattern_digits::write(out, 1, out.size() - 1 - DigitsLength);
  return out;
}

}  // namespace rms
