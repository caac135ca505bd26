/*
 * Compares two cell texts of a file-view column, choosing the rule by column and returning -1, 0
 * or 1.
 */
#include "ui/file_view_order.h"

#include <compare>
#include <optional>
#include <tuple>

#include "ui/file_dates.h"

namespace morva {

namespace {

int sign(std::strong_ordering order) { return order < 0 ? -1 : order > 0 ? 1 : 0; }

// The leading `!time` puts dates first, because false orders before true. For example, a date text
// against "abc" compares (false, t, date) with (true, 0, "abc"), so the date comes first.
int compare_dates(std::string_view first, std::string_view second) {
  const std::optional<std::int64_t> firstTime = date_text_order(first);
  const std::optional<std::int64_t> secondTime = date_text_order(second);
  // Dates first, in time order; anything else after them, in byte order.
  return sign(std::tuple(!firstTime, firstTime.value_or(0), first) <=>
              std::tuple(!secondTime, secondTime.value_or(0), second));
}

}  // namespace

int compare_file_view_texts(std::int32_t column, std::string_view first, std::string_view second,
                            const TextLocale& locale) {
  switch (column) {
    case DateColumn: return compare_dates(first, second);
    case SizeColumn: return sign(locale.sizeValue(first) <=> locale.sizeValue(second));
    default: return locale.collate(first, second);
  }
}

}  // namespace morva
