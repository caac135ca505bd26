#pragma once

// A binding request from the window: the PIN check, the expiry of the chosen
// duration, and the four events that the bind worker turns into a binding.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morva {

// The message that refuses a PIN, or nothing for a PIN that may be bound: at
// least 6 bytes of UTF-8, the last 6 of them ASCII digits. The message shows
// the mask in the PIN's place: it goes to the log and to the Entropy
// Explorer's pane.
std::optional<std::string> pin_refusal(std::string_view pin);

// The rule that pin_refusal applies, in the user's words.
inline constexpr const char* PinRule =
    "This PIN cannot be bound: a PIN has at least 6 characters, and its last 6 are digits.";

// The minutes of a duration choice: 0 gives 2, 1 gives 10, any other 59.
std::int32_t binding_minutes(std::int32_t durationChoice);

// The expiry in whole seconds since 1970 (UTC), for the current time in
// 100-ns ticks since 1970 and a duration choice.
std::int64_t binding_expiry(std::int64_t nowTicks, std::int32_t durationChoice);

// Publishes "KeyPicBind1" the folder, "KeyPicBind2" the keypic's file name,
// "KeyPicBind3" the PIN and "KeyPicBind4" the expiry, back to back.
void publish_binding(std::string_view folder, std::string_view keypicName, std::string_view pin,
                     std::int64_t expirySeconds);

}  // namespace morva
