#pragma once

// The order of the file view's rows: one ascending comparison per column,
// reversed for a descending sort.

#include <cstdint>
#include <string_view>

#include "ui/text_locale.h"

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

}  // namespace morva
