#pragma once

// The order of the file view's rows: one ascending comparison per column,
// reversed for a descending sort.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/files/text_locale.h"
#include "ui/views/file_row.h"

namespace morva {

enum FileViewColumn : std::int32_t { NameColumn, DateColumn, TypeColumn, SizeColumn, FileViewColumnCount };

// Negative, zero or positive as the first cell text sorts before, with or
// after the second in the column:
//  - names and type names by the locale's collation;
//  - dates chronologically (texts of another form after all dates, in byte
//    order);
//  - sizes by number, separators ignored, an empty text (a folder's) as 0.
int compare_file_view_texts(std::int32_t column, std::string_view first, std::string_view second,
                            const TextLocale& locale);

// A row's texts read once for sorting: rows then compare by plain bytes and
// numbers, in the order compare_file_view_texts gives their texts.
struct FileSortKeys {
  std::string name;  // collation key
  std::optional<std::int64_t> time;
  std::string date;
  std::string type;  // collation key
  std::uint64_t size = 0;
};

FileSortKeys file_sort_keys(const FileRow& row, const TextLocale& locale);

// As compare_file_view_texts for the texts the keys were read from.
int compare_file_sort_keys(std::int32_t column, const FileSortKeys& first, const FileSortKeys& second);

// A number that keeps the column's order in short: rows whose numbers
// differ compare as their numbers do, rows with equal numbers need
// compare_file_sort_keys. Sorting on it first spares most comparisons the
// walk through each row's keys.
std::uint64_t sort_prefix(std::int32_t column, const FileSortKeys& keys);

}  // namespace morva
