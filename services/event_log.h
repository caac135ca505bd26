#pragma once

// The event log: what the user sees of the services. It receives every
// event of the bus (the catch-all subscription, handed each event before any
// other queue) and writes at most one line per event into the log pane:
//   "<UTC time> <text padded to 132>\n"                      for a tag that begins with "Log"
//   "<UTC time> AutoLOG: tag=<tag> data=<data text>\n"       for any other tag, while verbose
// The time is "2024-05-01 13:00:00", in UTC whatever the process's time zone.
// The data of an event that carries a secret (services/secret_tags.h) is
// shown as the mask, never as it is.

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "bus/queue.h"

namespace morva {

struct ServiceContext;

// An event's data as text: a 32-bit integer in decimal, a 64-bit integer in
// hexadecimal with "0x" (sign first), a double in its shortest exact form,
// text padded on the right with spaces to at least 132 columns.
std::string log_data_text(const rms::Value& value);

// The line for one event, or nothing when the event is not logged.
std::optional<std::string> log_line(std::string_view tag, const rms::Value& value,
                                    std::chrono::system_clock::time_point now, bool verbose);

// Formats one event with the context's clock and verbose switch and appends
// its line, if any, to the main window's log pane; without a main window the
// line is dropped.
void log_event(ServiceContext& context, const rms::Value& value, std::string_view tag);

// The worker of the catch-all subscription. It does not watch its stop
// request: it logs until its queue closes.
void log_worker(std::stop_token, ServiceContext& context);

}  // namespace morva
