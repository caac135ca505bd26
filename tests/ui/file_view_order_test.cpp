/*
 * Checks the file view's row ordering. compare_file_view_texts is held to a table of expected
 * signs for each column. Then, for every pair of sample rows, the keys from file_sort_keys and
 * their 64-bit sort_prefix are checked against that same text comparison, so sorting by keys gives
 * the order the texts give. Two more tests check that date_text writes a file_clock time as
 * twelve-hour local time, and that date_text_order reads such texts back as ordered values and
 * rejects near misses.
 */
#include "ui/views/file_view_order.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "ui/views/file_dates.h"

namespace morva {
namespace {

// Reduces a comparison result to -1, 0 or 1, so a comparator that returns any negative or positive
// magnitude still matches the table; for example sign(-7) is 0 - 1 = -1.
int sign(int value) { return (value > 0) - (value < 0); }

// Each case fixes the sign that one column's comparison must give. On failure the message names
// the column and both texts, so the broken case can be found among the rest.
TEST(FileViewOrder, EachColumnComparesItsTexts) {
  const struct {
    std::int32_t column;
    const char* first;
    const char* second;
    int order;  // of first against second, ascending
  } cases[] = {
      // Names and types: the locale's collation, not byte order.
      {NameColumn, "alpha.txt", "Beta.txt", -1},
      {NameColumn, "report 2.txt", "report 2.txt", 0},
      {TypeColumn, "File folder", "JPEG image", -1},
      {TypeColumn, "plain text document", "JPEG image", 1},
      // Dates in time order: the same day at 12:30 PM comes before 01:00 PM,
      // and 12 AM is the first hour of the day.
      {DateColumn, "06/15/23 12:30:00 PM", "06/15/23 01:00:00 PM", -1},
      {DateColumn, "06/15/23 12:59:59 AM", "06/15/23 01:00:00 AM", -1},
      {DateColumn, "06/15/23 11:59:59 AM", "06/15/23 12:00:00 PM", -1},
      {DateColumn, "06/15/23 03:04:05 PM", "06/15/23 03:04:05 PM", 0},
      // Two-digit years: 99 is 1999, 00 is 2000, 68 is 2068, 69 is 1969.
      {DateColumn, "12/31/99 11:59:59 PM", "01/01/00 12:00:00 AM", -1},
      {DateColumn, "01/01/69 12:00:00 AM", "12/31/68 11:59:59 PM", -1},
      {DateColumn, "02/01/23 01:00:00 AM", "01/31/23 11:00:00 PM", 1},
      // A text that is no date goes after every date.
      {DateColumn, "", "01/01/00 12:00:00 AM", 1},
      // Sizes by number, separators ignored, a folder's empty text as 0.
      {SizeColumn, "999", "1,000", -1},
      {SizeColumn, "1,234,567", "999,999", 1},
      {SizeColumn, "", "0", 0},
      {SizeColumn, "", "1", -1},
  };
  // Only the sign is compared, so any magnitude the comparator returns passes. text_locale()
  // supplies the collation that the name and type cases depend on.
  for (const auto& c : cases)
    EXPECT_EQ(sign(compare_file_view_texts(c.column, c.first, c.second, text_locale())), c.order)
        << "column " << c.column << ": '" << c.first << "' against '" << c.second << "'";
}

// A property check rather than a table: for every ordered pair of rows and every column, comparing
// the rows' keys must agree in sign with comparing their texts directly.
TEST(FileViewOrder, SortKeysOrderRowsAsTheirTextsCompare) {
  // Texts where collation and bytes disagree: case, accents, punctuation
  // and spaces that collation weighs last, digits, bytes that are not
  // UTF-8, and texts that tie at the first levels.
  const std::vector<std::string> names{"",
                                       "a",
                                       "A",
                                       "b",
                                       "B.txt",
                                       "ab",
                                       "a b",
                                       "a-b",
                                       "a_b",
                                       "ab ",
                                       "\xc3\xa9t\xc3\xa9",
                                       "ete",
                                       "\xc3\x89te",
                                       "file10",
                                       "file9",
                                       "file 10",
                                       ".hidden",
                                       "~tilde",
                                       "\xff\xfe",
                                       "\xe9t\xe9",
                                       "report (1)",
                                       "report 1",
                                       "Report1",
                                       "z",
                                       "Z",
                                       "\xe4\xb8\xad"};
  // Valid dates are mixed with texts that date_text_order rejects (an hour of 13 with PM, a
  // trailing space), so the rule that a non-date sorts after every date is exercised on keys too.
  const std::vector<std::string> dates{"",
                                       "06/15/23 03:04:05 PM",
                                       "06/15/23 12:30:00 PM",
                                       "06/15/23 01:00:00 PM",
                                       "12/31/99 11:59:59 PM",
                                       "01/01/00 12:00:00 AM",
                                       "06/15/23 13:04:05 PM",
                                       "not a date",
                                       "06/15/23 03:04:05 PM "};
  // Includes a value one past the largest 64-bit unsigned integer and a non-numeric "x", so keys
  // are checked where a size does not fit or does not parse.
  const std::vector<std::string> sizes{"", "0", "1", "999", "1,000", "1,000,000", "18,446,744,073,709,551,616", "x"};
  std::vector<FileRow> rows;
  // Each list is cycled with index modulo its own size, so the columns vary independently; for
  // example row 10 takes dates[10 % 9] = dates[1] and sizes[10 % 8] = sizes[2] = "1".
  for (std::size_t index = 0; index < names.size(); ++index) {
    FileRow row;
    row.name = names[index];
    row.date = dates[index % dates.size()];
    // 7 shares no factor with the 26 names, so index * 7 % 26 is a permutation: each name is used
    // once as a type, but in a different row; row 10's type is names[70 % 26] = names[18].
    row.type = names[(index * 7) % names.size()];
    row.size = sizes[index % sizes.size()];
    rows.push_back(row);
  }
  // Maps a column to the row field it compares. Any column other than date, type and size falls
  // back to the name.
  const auto text = [](const FileRow& row, std::int32_t column) -> const std::string& {
    switch (column) {
      case DateColumn: return row.date;
      case TypeColumn: return row.type;
      case SizeColumn: return row.size;
      default: return row.name;
    }
  };
  for (const FileRow& first : rows) {
    for (const FileRow& second : rows) {
      // Covers every column index from 0 to FileViewColumnCount - 1, and also pairs each row with
      // itself, where both sides must give 0.
      for (std::int32_t column = 0; column < FileViewColumnCount; ++column) {
        EXPECT_EQ(sign(compare_file_sort_keys(column, file_sort_keys(first, text_locale()),
                                              file_sort_keys(second, text_locale()))),
                  sign(compare_file_view_texts(column, text(first, column), text(second, column), text_locale())))
            << "column " << column << ": '" << text(first, column) << "' against '" << text(second, column) << "'";
        // Prefixes that differ must order the rows as their keys do.
        const std::uint64_t firstPrefix = sort_prefix(column, file_sort_keys(first, text_locale()));
        const std::uint64_t secondPrefix = sort_prefix(column, file_sort_keys(second, text_locale()));
        // Equal prefixes are allowed even for rows whose texts differ, so only unequal prefixes
        // are checked, and then strictly: the lower prefix must belong to the text that sorts
        // first.
        if (firstPrefix != secondPrefix) {
          EXPECT_EQ(firstPrefix < secondPrefix,
                    compare_file_view_texts(column, text(first, column), text(second, column), text_locale()) < 0)
              << "prefix of column " << column << ": '" << text(first, column) << "' against '" << text(second, column)
              << "'";
        }
      }
    }
  }
}

// EST5 is a fixed offset five hours behind UTC with no daylight rule, so the expected texts do not
// depend on the machine's zone; tzset makes the C library read TZ again.
TEST(FileDates, ShowLocalTimeOnTheTwelveHourClock) {
  ::setenv("TZ", "EST5", 1);
  ::tzset();
  using namespace std::chrono;
  // Turns a UTC time point into file_clock, the clock date_text takes, through the standard
  // from_sys conversion.
  const auto at = [](sys_seconds utc) { return file_clock::from_sys(utc); };
  // 2023-06-15 20:04:05 UTC is 15:04:05 five hours west.
  EXPECT_EQ(date_text(at(sys_days{2023y / 6 / 15} + 20h + 4min + 5s)), "06/15/23 03:04:05 PM");
  // 05:00 UTC on the first day of 2000 is local midnight, which is written as 12 AM rather than
  // 00.
  EXPECT_EQ(date_text(at(sys_days{2000y / 1 / 1} + 5h)), "01/01/00 12:00:00 AM");
  // 17:30 UTC is 12:30 local, written as 12:30 PM, and the year 1999 is written as 99.
  EXPECT_EQ(date_text(at(sys_days{1999y / 12 / 31} + 17h + 30min)), "12/31/99 12:30:00 PM");
  // Fractions of a second are not shown.
  EXPECT_EQ(date_text(at(sys_days{2023y / 6 / 15} + 20h + 4min + 5s) + milliseconds(999)), "06/15/23 03:04:05 PM");
}

// Each listed near miss must give an empty result: an hour of 13 with PM, an unknown meridiem,
// dashes as separators, and a trailing space.
TEST(FileDates, ReadBackInTimeOrder) {
  // Both results are dereferenced, so each must hold a value; 99 read as 1999 is what makes this
  // comparison less-than.
  EXPECT_LT(*date_text_order("12/31/99 11:59:59 PM"), *date_text_order("01/01/00 12:00:00 AM"));
  for (const char* notADate :
       {"", "06/15/23 13:04:05 PM", "06/15/23 03:04:05 XM", "06-15-23 03:04:05 PM", "06/15/23 03:04:05 PM "})
    EXPECT_FALSE(date_text_order(notADate)) << notADate;
}

}  // namespace
}  // namespace morva
