#pragma once

// The date texts of file times: the file view's local time as
// "MM/DD/YY hh:mm:ss AM" (always 20 characters) and such a text read back for
// sorting, and the properties dialogs' long form.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace morva {

// The time in the process's time zone, fractions of a second dropped.
std::tm local_time(std::filesystem::file_time_type time);

// The time in the process's time zone, whole seconds.
std::string date_text(std::filesystem::file_time_type time);

// The time in the process's time zone in the long form
// "Thursday, June 15, 2023 03:04:05 PM", the day padded with a space to two
// characters; English whatever the user's locale.
std::string long_date_text(std::filesystem::file_time_type time);

// A date text as a count that orders chronologically: the two-digit year is
// read as 1969..2068, 12 AM as hour 0 and 12 PM as hour 12. Nothing for a
// text of another form.
std::optional<std::int64_t> date_text_order(std::string_view text);

}  // namespace morva
