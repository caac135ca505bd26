#pragma once

// The text locale of the window: its thousands separator and first group
// size write file sizes, and its collation orders names and type names.

#include <cstdint>
#include <locale>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace morva {

class TextLocale {
 public:
  // The named system locale. When the system lacks it, byte order stands
  // in for its collation and the punctuation of "en_US.UTF-8" (',' every
  // three digits) for its own, so that sizes still read the same.
  explicit TextLocale(const std::string& name);

  const std::string& name() const { return name_; }
  bool installed() const { return installed_; }
  char thousandsSeparator() const { return separator_; }
  const std::string& grouping() const { return grouping_; }

  // The size in decimal with the separator after every first-group-size
  // digits from the right: 1234567 -> "1,234,567".
  std::string sizeText(std::uint64_t size) const;
  // A size text read back: separators dropped, an empty text reads as 0.
  std::uint64_t sizeValue(std::string_view text) const;
  // Negative, zero or positive as the first text sorts before, with or
  // after the second.
  int collate(std::string_view first, std::string_view second) const;
  // The text's collation key: two keys compare byte for byte as collate
  // compares their texts, so that many texts sort without the locale.
  std::string collationKey(std::string_view text) const;
  // The same for one of a few texts that repeat over many rows (type
  // names): each text's key is made once.
  std::string repeatedCollationKey(const std::string& text) const;

  // The start-up log line about the locale's punctuation.
  std::string report() const;

 private:
  std::string name_;
  bool installed_ = false;
  std::locale locale_;
  char separator_ = ',';
  std::string grouping_;
  mutable std::mutex keysMutex_;
  mutable std::unordered_map<std::string, std::string> repeatedKeys_;
};

// The number in decimal with the separator after every `group` digits from
// the right; without separators when the group is not a positive size.
std::string grouped_digits(std::uint64_t number, char separator, int group);

// The process's text locale, "en_US.UTF-8", made on first use.
const TextLocale& text_locale();

}  // namespace morva
