#pragma once

// The file view's date texts: a file time in local time as
// "MM/DD/YY hh:mm:ss AM" (always 20 characters), and such a text read back
// for sorting.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace morva {

// The time in the process's time zone, whole seconds.
std::string date_text(std::filesystem::file_time_type time);

// A date text as a count that orders chronologically: the two-digit year is
// read as 1969..2068, 12 AM as hour 0 and 12 PM as hour 12. Nothing for a
// text of another form.
std::optional<std::int64_t> date_text_order(std::string_view text);

}  // namespace morva
