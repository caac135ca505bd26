/*
 * Wraps one named C++ locale to group the digits of sizes, read them back, and collate text. When
 * the locale cannot be built, the classic locale collates and a comma with groups of three formats
 * numbers. text_locale gives one shared instance for "en_US.UTF-8", and repeatedCollationKey
 * caches keys under a mutex.
 */
#include "ui/files/text_locale.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <limits>
#include <stdexcept>

namespace morva {

namespace {

// The punctuation of "en_US.UTF-8", for systems where it is not installed.
constexpr char FallbackSeparator = ',';
// Each character is a group size, so "\3\3" means groups of three digits.
constexpr const char* FallbackGrouping = "\3\3";

}  // namespace

TextLocale::TextLocale(const std::string& name) : name_(name) {
  try {
    locale_ = std::locale(name);
    // installed_ is set only after the locale is built, so it stays false when the constructor
    // throws.
    installed_ = true;
    const auto& punctuation = std::use_facet<std::numpunct<char>>(locale_);
    separator_ = punctuation.thousands_sep();
    grouping_ = punctuation.grouping();
  } catch (const std::runtime_error&) {
    locale_ = std::locale::classic();
    separator_ = FallbackSeparator;
    grouping_ = FallbackGrouping;
  }
}

std::string grouped_digits(std::uint64_t number, char separator, int group) {
  std::string digits = std::to_string(number);
  // A group of zero or less, or CHAR_MAX, means no grouping in numpunct's convention.
  if (group <= 0 || group == CHAR_MAX) return digits;
  std::string text;
  text.reserve(digits.size() + digits.size() / static_cast<std::size_t>(group));
  for (std::size_t index = 0; index < digits.size(); ++index) {
    const std::size_t fromRight = digits.size() - index;
    // For example, 1234567 with ',' and 3: at index 1 fromRight is 6 and at index 4 it is 3, which
    // gives "1,234,567".
    if (index > 0 && fromRight % static_cast<std::size_t>(group) == 0) text += separator;
    text += digits[index];
  }
  return text;
}

std::string TextLocale::sizeText(std::uint64_t size) const {
  // Only the first group size is used, so "\3\2" still groups by threes throughout.
  return grouped_digits(size, separator_, grouping_.empty() ? 0 : static_cast<unsigned char>(grouping_[0]));
}

std::uint64_t TextLocale::sizeValue(std::string_view text) const {
  std::string digits(text);
  // Every separator is removed wherever it stands, so "1,2,3" reads as 123.
  std::erase(digits, separator_);
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error == std::errc::result_out_of_range) return std::numeric_limits<std::uint64_t>::max();
  // Text that does not start with a digit gives 0, and anything after the digits is ignored, so
  // "12 KB" gives 12.
  return error == std::errc() ? value : 0;
}

int TextLocale::collate(std::string_view first, std::string_view second) const {
  return std::use_facet<std::collate<char>>(locale_).compare(first.data(), first.data() + first.size(), second.data(),
                                                             second.data() + second.size());
}

std::string TextLocale::collationKey(std::string_view text) const {
  return std::use_facet<std::collate<char>>(locale_).transform(text.data(), text.data() + text.size());
}

std::string TextLocale::repeatedCollationKey(const std::string& text) const {
  const std::lock_guard lock(keysMutex_);
  auto known = repeatedKeys_.find(text);
  // Entries are never removed, so the cache grows by one entry for each distinct text.
  if (known == repeatedKeys_.end()) known = repeatedKeys_.emplace(text, collationKey(text)).first;
  return known->second;
}

std::string TextLocale::report() const {
  std::string line =
      fmt::format("From std::numpunct for locale={}: thousands_sep='{}' | grouping.size()={} | grouping[0]={}", name_,
                  separator_, grouping_.size(), grouping_.empty() ? 0 : static_cast<int>(grouping_[0]));
  if (!installed_) line += " (locale not installed: built-in punctuation and byte order used instead)";
  return line;
}

const TextLocale& text_locale() {
  static const TextLocale locale("en_US.UTF-8");
  return locale;
}

}  // namespace morva
