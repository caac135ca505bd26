/*
 * Checks a PIN, turns a duration choice into an expiry in seconds, and publishes the four bind
 * events as one group.
 */
#include "ui/window/binding_request.h"

#include <fmt/format.h>

#include <algorithm>

#include "bus/queue.h"
#include "services/secret_tags.h"

namespace morva {

namespace {

constexpr std::size_t PinDigits = 6;
constexpr std::int64_t TicksPerMinute = 600'000'000;
constexpr std::int64_t TicksPerSecond = 10'000'000;

}  // namespace

std::optional<std::string> pin_refusal(std::string_view pin) {
  if (pin.size() < PinDigits) return fmt::format("ERROR: PIN '{}' is less than 6 characters!\n", SecretMask);
  // Only the last 6 bytes must be digits: "ab123456" passes, "123456ab" is refused.
  const std::string_view last = pin.substr(pin.size() - PinDigits);
  if (!std::all_of(last.begin(), last.end(), [](char byte) { return byte >= '0' && byte <= '9'; }))
    return fmt::format("ERROR: illegal PIN '{}'\n", SecretMask);
  return std::nullopt;
}

std::int32_t binding_minutes(std::int32_t durationChoice) {
  switch (durationChoice) {
    case 0: return 2;
    case 1: return 10;
    default: return 59;
  }
}

std::int64_t binding_expiry(std::int64_t nowTicks, std::int32_t durationChoice) {
  // Ticks are 100 ns: at nowTicks 10,000,000,000 (1000 s) and choice 1, 10 minutes add
  // 6,000,000,000 ticks, giving 16,000,000,000 / 10,000,000 = 1600 s, rounded down.
  return (nowTicks + binding_minutes(durationChoice) * TicksPerMinute) / TicksPerSecond;
}

void publish_binding(std::string_view folder, std::string_view keypicName, std::string_view pin,
                     std::int64_t expirySeconds) {
  rms::publish_group({rms::Event("KeyPicBind1", folder), rms::Event("KeyPicBind2", keypicName),
                      rms::Event(BindingPinTag, pin), rms::Event("KeyPicBind4", expirySeconds)});
}

}  // namespace morva
