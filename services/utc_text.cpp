/*
 * Formats points in time as UTC calendar text through the std::chrono civil calendar, so the
 * process's time zone never enters. Both public texts go through calendar_text and differ only in
 * whether the 100-nanosecond remainder is appended.
 */
#include "services/utc_text.h"

#include <fmt/format.h>

namespace morva {

namespace {

std::string calendar_text(std::chrono::sys_time<Ticks> time, bool withTicks) {
  using namespace std::chrono;
  // floor, not a cast, so a time before 1970 lands on the day before it: one tick before the epoch
  // gives 1969-12-31 23:59:59.9999999.
  const sys_days day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss<Ticks> clock{time - day};
  std::string text = fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", static_cast<int>(date.year()),
                                 static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                                 clock.hours().count(), clock.minutes().count(), clock.seconds().count());
  if (withTicks) text += fmt::format(".{:07}", clock.subseconds().count());
  return text;
}

}  // namespace

std::int64_t ticks_since_1970(std::chrono::system_clock::time_point time) {
  return std::chrono::floor<Ticks>(time.time_since_epoch()).count();
}

std::string utc_text(std::chrono::system_clock::time_point time) {
  return calendar_text(std::chrono::floor<Ticks>(time), false);
}

std::string utc_text_with_ticks(std::int64_t ticksSince1970) {
  return calendar_text(std::chrono::sys_time<Ticks>{Ticks{ticksSince1970}}, true);
}

}  // namespace morva
