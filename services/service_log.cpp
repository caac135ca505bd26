#include "services/service_log.h"

#include <fmt/format.h>

#include <chrono>
#include <stdexcept>

#include "bus/queue.h"
#include "services/event_log.h"
#include "services/main_window.h"

namespace morva {

namespace {

bool is_continuation_byte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

std::string_view fit_for_bus(std::string_view text) {
  if (text.size() <= rms::MaxDataBytes) return text;
  std::size_t end = rms::MaxDataBytes;
  while (end > 0 && is_continuation_byte(text[end])) --end;
  return text.substr(0, end);
}

// The line the event log would write, on the process's clock, appended by
// the caller itself. It may land ahead of lines still queued for the event
// log.
void write_past_the_bus(std::string_view text) {
  const auto line = log_line("Log", std::string(text), std::chrono::system_clock::now(), false);
  if (const auto window = main_window()) window->AppendLogLine(*line);
}

}  // namespace

void publish_log(std::string_view text) {
  try {
    rms::publish("Log", fit_for_bus(text));
  } catch (const std::runtime_error&) {
    write_past_the_bus(text);  // no room in the bus: the message must still be seen
  }
}

void log_not_passed_on(std::string_view entry, std::string_view reason) {
  publish_log(fmt::format("ERROR: '{}' was not passed on: {}", entry, reason));
}

}  // namespace morva
