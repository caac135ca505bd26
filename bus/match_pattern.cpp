/*
 * Decides whether a valid UTF-8 tag matches a compiled tag pattern. It runs the pattern's tokens
 * left to right over the tag with one cursor and never backtracks. CompiledText keeps every read
 * inside the compiled length, read_ascii_set and ListItems decode the two kinds of character set,
 * and the consume and match helpers move the tag cursor. A star only clears the anchored flag, so
 * the next token searches forward instead of matching at the cursor; any other token that matches
 * sets the flag again.
 */
#include <algorithm>
#include <bitset>
#include <stdexcept>

#include "bus/pattern_digits.h"
#include "bus/tag_pattern.h"
#include "bus/utf8.h"

namespace rms {
namespace {

// A header is '#' followed by two digits that give the length of the token text after it.
constexpr std::size_t HeaderLength = 3;
constexpr std::size_t AsciiSetDigits = 32;

// The compiled text up to its end; characters past the end read as '\0' so
// that a truncated token cannot lead a read astray.
class CompiledText {
 public:
  explicit CompiledText(std::string_view compiled) : text_(compiled), end_(compiled.size()) {
    if (!text_.empty() && text_[0] == '#') {
      // For "#AF..." the digits read as 0*64+5, so the text ends at 8, or sooner when the string
      // is shorter; here at() still checks against the full size.
      end_ = std::min(text_.size(), HeaderLength + pattern_digits::read(at(1), at(2)));
      firstToken_ = HeaderLength;
    }
  }

  std::size_t first_token() const { return firstToken_; }
  std::size_t end() const { return end_; }
  char at(std::size_t pos) const { return pos < end_ ? text_[pos] : '\0'; }
  std::size_t number_at(std::size_t pos) const { return pattern_digits::read(at(pos), at(pos + 1)); }
  std::string_view slice(std::size_t pos, std::size_t length) const {
    return pos >= end_ ? std::string_view{} : text_.substr(pos, std::min(length, end_ - pos));
  }

 private:
  std::string_view text_;
  std::size_t end_;
  std::size_t firstToken_ = 0;
};

// The 32 hex digits form one 128-bit number, high digit first: digit k fills bits 124-4k to
// 127-4k, so the last digit holds characters 0 to 3. A character that is not a hex digit counts as
// 0.
std::bitset<128> read_ascii_set(const CompiledText& text, std::size_t digitsAt) {
  std::bitset<128> set;
  for (std::size_t k = 0; k < AsciiSetDigits; ++k) {
    const char c = text.at(digitsAt + k);
    unsigned value = 0;
    if (c >= '0' && c <= '9')
      value = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      value = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      value = static_cast<unsigned>(c - 'A' + 10);
    const std::size_t lowBit = 124 - 4 * k;
    for (unsigned b = 0; b < 4; ++b) set[lowBit + b] = (value >> b) & 1;
  }
  return set;
}

struct SetItem {
  char32_t low;
  char32_t high;
  bool accepts(char32_t c) const { return low <= c && c <= high; }
};

// Walks the "+c" and "-lh" items of a compiled list set.
class ListItems {
 public:
  explicit ListItems(std::string_view items) : items_(items) {}

  bool next(SetItem& item) {
    while (pos_ < items_.size()) {
      const char kind = items_[pos_++];
      // Characters between items are skipped; an item cut off after its sign or after its low end
      // stops the walk.
      if (kind != '+' && kind != '-') continue;
      if (pos_ == items_.size()) return false;
      item.low = item.high = utf8::next(items_, pos_);
      if (kind == '-') {
        if (pos_ == items_.size()) return false;
        item.high = utf8::next(items_, pos_);
      }
      return true;
    }
    return false;
  }

 private:
  std::string_view items_;
  std::size_t pos_ = 0;
};

bool any_item_accepts(std::string_view items, char32_t c) {
  ListItems walk(items);
  SetItem item;
  while (walk.next(item))
    if (item.accepts(c)) return true;
  return false;
}

// Consumes the first character at or after pos that satisfies accepts;
// false when there is none.
template <class Accepts>
bool consume_first(std::string_view tag, std::size_t& pos, Accepts accepts) {
  while (pos < tag.size())
    if (accepts(utf8::next(tag, pos))) return true;
  return false;
}

// Consumes the character at pos when accepts it; false otherwise.
template <class Accepts>
bool consume_here(std::string_view tag, std::size_t& pos, Accepts accepts) {
  return pos < tag.size() && accepts(utf8::next(tag, pos));
}

bool match_literal(std::string_view literal, std::string_view tag, std::size_t& pos, bool anchored) {
  // Too few bytes left fails either way. When unanchored, only the leftmost occurrence is taken,
  // and no later token makes it try another.
  if (tag.size() - pos < literal.size()) return false;
  if (anchored) {
    if (tag.substr(pos, literal.size()) != literal) return false;
  } else {
    const std::size_t found = tag.find(literal, pos);
    if (found == std::string_view::npos) return false;
    pos = found;
  }
  pos += literal.size();
  return true;
}

bool match_list_set(std::string_view items, bool negated, std::string_view tag, std::size_t& pos, bool anchored) {
  const auto outside = [items](char32_t c) { return !any_item_accepts(items, c); };
  const auto inside = [items](char32_t c) { return any_item_accepts(items, c); };
  // A negated set takes one character outside every item: the one at the cursor when anchored,
  // otherwise the first such character.
  if (negated) return anchored ? consume_here(tag, pos, outside) : consume_first(tag, pos, outside);
  if (anchored) return consume_here(tag, pos, inside);
  // After a star the items search in turn; the first that finds a character wins.
  ListItems walk(items);
  SetItem item;
  // With items "+b+a" on tag "ab", 'b' is tried first and found at byte 1, so the cursor ends at 2
  // even though 'a' came earlier.
  while (walk.next(item)) {
    std::size_t found = pos;
    if (consume_first(tag, found, [&item](char32_t c) { return item.accepts(c); })) {
      pos = found;
      return true;
    }
  }
  return false;
}

}  // namespace

bool match_pattern(std::string_view compiled, std::string_view tag) {
  // Only this entry checks the tag; match_valid_tag relies on its caller having done so.
  if (!utf8::valid(tag)) throw std::invalid_argument("Target string is not valid UTF-8.");
  return match_valid_tag(compiled, tag);
}

bool match_valid_tag(std::string_view compiled, std::string_view tag) {
  const CompiledText text(compiled);
  std::size_t tagPos = 0;
  bool anchored = true;
  for (std::size_t pc = text.first_token(); pc < text.end();) {
    switch (text.at(pc)) {
      case '*':
        anchored = false;
        ++pc;
        // The continue skips the reset below, so the star stays in force for the next token.
        continue;
      case '?':
        if (tagPos == tag.size()) return false;
        utf8::next(tag, tagPos);
        ++pc;
        break;
      case '=': {
        // Two digits give the literal's length: "=ACab" reads 0*64+2 = 2, takes "ab" and moves pc
        // by 5.
        const std::size_t length = text.number_at(pc + 1);
        const std::string_view literal = text.slice(pc + 3, length);
        pc += 3 + length;
        if (!match_literal(literal, tag, tagPos, anchored)) return false;
        break;
      }
      case '{': {
        const std::bitset<128> set = read_ascii_set(text, pc + 1);
        pc += 1 + AsciiSetDigits;
        const auto inSet = [&set](char32_t c) { return c < 128 && set.test(c); };
        if (!(anchored ? consume_here(tag, tagPos, inSet) : consume_first(tag, tagPos, inSet))) return false;
        break;
      }
      case '[': {
        // After '[' come a negation flag, two length digits, the items, and one more character
        // that pc steps over.
        const bool negated = text.at(pc + 1) == '1';
        const std::size_t itemsLength = text.number_at(pc + 2);
        const std::string_view items = text.slice(pc + 4, itemsLength);
        pc += 4 + itemsLength + 1;
        if (!match_list_set(items, negated, tag, tagPos, anchored)) return false;
        break;
      }
      // Any other character is passed over without matching anything and without anchoring.
      default: ++pc; continue;
    }
    anchored = true;
  }
  // The whole tag must be consumed, unless the pattern ended on a star, which takes whatever is
  // left.
  return tagPos == tag.size() || !anchored;
}

}  // namespace rms
