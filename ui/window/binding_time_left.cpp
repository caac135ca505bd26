/*
 * Turns a binding's expiry in 100-ns ticks into its minutes-and-seconds text, and tests whether it
 * ends within 30 seconds.
 */
#include "ui/window/binding_time_left.h"

#include <fmt/format.h>

#include "services/utc_text.h"

namespace morva {

std::string time_left_text(std::int64_t expiry, std::int64_t nowTicks) {
  const std::int64_t ticksPerSecond = Ticks::period::den;
  // Adding ticksPerSecond - 1 rounds up: with 10,000,000 ticks a second, 1 tick left gives 1
  // second ("0:01"), and 600 seconds exactly gives "10:00".
  const std::int64_t secondsLeft = (expiry - nowTicks + ticksPerSecond - 1) / ticksPerSecond;
  return fmt::format("{}:{:02}", secondsLeft / 60, secondsLeft % 60);
}

bool binding_ends_soon(std::int64_t expiry, std::int64_t nowTicks) {
  return nowTicks < expiry && expiry - nowTicks <= 30 * Ticks::period::den;
}

}  // namespace morva
