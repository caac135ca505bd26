#pragma once

// Calendar texts of points in time, always in UTC whatever the process's
// time zone.

#include <chrono>
#include <cstdint>
#include <ratio>
#include <string>

namespace morva {

// 100-nanosecond ticks, the unit of binding expiries.
using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;

// Ticks since 1970-01-01 00:00:00 UTC.
std::int64_t ticks_since_1970(std::chrono::system_clock::time_point time);

// "2024-05-01 13:00:00": year-month-day, a blank, 24-hour time in whole
// seconds (rounded down).
std::string utc_text(std::chrono::system_clock::time_point time);

// "2025-01-31 12:02:00.0000000": as utc_text with seven fractional digits.
// The year must lie in 1..9999.
std::string utc_text_with_ticks(std::int64_t ticksSince1970);

}  // namespace morva
