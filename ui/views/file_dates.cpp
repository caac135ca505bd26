#include "ui/views/file_dates.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <charconv>
#include <chrono>
#include <ctime>
#include <locale>

namespace morva {

std::tm local_time(std::filesystem::file_time_type time) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(std::chrono::file_clock::to_sys(time));
  const std::time_t count = std::chrono::system_clock::to_time_t(std::chrono::sys_seconds(seconds));
  std::tm local{};
  ::localtime_r(&count, &local);
  return local;
}

std::string date_text(std::filesystem::file_time_type time) {
  const std::tm local = local_time(time);
  const int hour12 = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
  // Composed by hand: the 12-hour form and "AM"/"PM" must not follow the
  // user's locale.
  return fmt::format("{:02}/{:02}/{:02} {:02}:{:02}:{:02} {}", local.tm_mon + 1, local.tm_mday, local.tm_year % 100,
                     hour12, local.tm_min, local.tm_sec, local.tm_hour < 12 ? "AM" : "PM");
}

std::string long_date_text(std::filesystem::file_time_type time) {
  // The classic locale keeps the names English and "%r" in the 12-hour
  // form with AM or PM; the global locale might be the user's.
  return fmt::format(std::locale::classic(), "{:%A, %B %e, %EY %r}", local_time(time));
}

namespace {

// The two-digit number at the position, or nothing.
std::optional<int> two_digits(std::string_view text, std::size_t at) {
  int value = 0;
  const char* begin = text.data() + at;
  const auto [end, error] = std::from_chars(begin, begin + 2, value);
  if (error != std::errc() || end != begin + 2) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::int64_t> date_text_order(std::string_view text) {
  // MM/DD/YY hh:mm:ss XM
  if (text.size() != 20 || text[2] != '/' || text[5] != '/' || text[8] != ' ' || text[11] != ':' || text[14] != ':' ||
      text[17] != ' ' || text[19] != 'M' || (text[18] != 'A' && text[18] != 'P'))
    return std::nullopt;
  const auto month = two_digits(text, 0), day = two_digits(text, 3), year = two_digits(text, 6);
  const auto hour = two_digits(text, 9), minute = two_digits(text, 12), second = two_digits(text, 15);
  if (!month || !day || !year || !hour || !minute || !second || *hour < 1 || *hour > 12) return std::nullopt;
  const std::int64_t fullYear = *year < 69 ? 2000 + *year : 1900 + *year;
  const std::int64_t hour24 = *hour % 12 + (text[18] == 'P' ? 12 : 0);
  return ((((fullYear * 13 + *month) * 32 + *day) * 24 + hour24) * 60 + *minute) * 60 + *second;
}

}  // namespace morva
