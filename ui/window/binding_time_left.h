#pragma once

// The time a binding has left, as the status line and the boxes show it.

#include <cstdint>
#include <string>

namespace morva {

// "9:59": minutes and seconds from the time to the expiry (both 100-ns
// ticks since 1970), rounded up to whole seconds, so that a binding shows
// "0:01" to its last moment.
std::string time_left_text(std::int64_t expiry, std::int64_t nowTicks);

// Whether a binding valid at the time ends within 30 seconds: then the
// window says so and offers to bind again.
bool binding_ends_soon(std::int64_t expiry, std::int64_t nowTicks);

}  // namespace morva
