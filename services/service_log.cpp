#include "services/service_log.h"

#include "bus/queue.h"

namespace morva {

namespace {

bool is_continuation_byte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

std::string_view fit_for_bus(std::string_view text) {
  if (text.size() <= rms::MaxDataBytes) return text;
  std::size_t end = rms::MaxDataBytes;
  while (end > 0 && is_continuation_byte(text[end])) --end;
  return text.substr(0, end);
}

}  // namespace

void publish_log(std::string_view text) { rms::publish("Log", fit_for_bus(text)); }

}  // namespace morva
