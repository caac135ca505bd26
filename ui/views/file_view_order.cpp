#include "ui/views/file_view_order.h"

#include <algorithm>
#include <compare>
#include <limits>
#include <tuple>

#include "ui/views/file_dates.h"

namespace morva {

namespace {

int sign(std::strong_ordering order) { return order < 0 ? -1 : order > 0 ? 1 : 0; }

int sign(int value) { return (value > 0) - (value < 0); }

// Dates first, in time order; anything else after them, in byte order.
auto date_order(const std::optional<std::int64_t>& time, std::string_view text) {
  return std::tuple(!time, time.value_or(0), text);
}

// The first eight bytes, most significant first; a shorter text is padded
// with zero bytes, which collation keys never hold, so it stays first.
std::uint64_t leading_bytes(const std::string& text) {
  std::uint64_t prefix = 0;
  for (std::size_t index = 0; index < 8; ++index)
    prefix = (prefix << 8) | (index < text.size() ? static_cast<unsigned char>(text[index]) : 0U);
  return prefix;
}

}  // namespace

int compare_file_view_texts(std::int32_t column, std::string_view first, std::string_view second,
                            const TextLocale& locale) {
  switch (column) {
    case DateColumn:
      return sign(date_order(date_text_order(first), first) <=> date_order(date_text_order(second), second));
    case SizeColumn: return sign(locale.sizeValue(first) <=> locale.sizeValue(second));
    default: return locale.collate(first, second);
  }
}

FileSortKeys file_sort_keys(const FileRow& row, const TextLocale& locale) {
  return FileSortKeys{locale.collationKey(row.name), date_text_order(row.date), row.date,
                      locale.repeatedCollationKey(row.type), locale.sizeValue(row.size)};
}

int compare_file_sort_keys(std::int32_t column, const FileSortKeys& first, const FileSortKeys& second) {
  switch (column) {
    case DateColumn: return sign(date_order(first.time, first.date) <=> date_order(second.time, second.date));
    case SizeColumn: return sign(first.size <=> second.size);
    case TypeColumn: return sign(first.type.compare(second.type));
    default: return sign(first.name.compare(second.name));
  }
}

std::uint64_t sort_prefix(std::int32_t column, const FileSortKeys& keys) {
  switch (column) {
    case DateColumn:
      // Times in order with the sign bit flipped; texts that are no date
      // after every time.
      return keys.time ? static_cast<std::uint64_t>(*keys.time) ^ (std::uint64_t{1} << 63)
                       : std::numeric_limits<std::uint64_t>::max();
    case SizeColumn: return keys.size;
    case TypeColumn: return leading_bytes(keys.type);
    default: return leading_bytes(keys.name);
  }
}

}  // namespace morva
