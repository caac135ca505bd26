#pragma once

#include <fmt/format.h>

#include <exception>
#include <string_view>

#include "services/service_log.h"

namespace morva {

// Runs what the user asked for; a failure is reported in the log pane,
// never thrown into the event loop.
template <typename Action>
void reporting_failures(Action action) {
  try {
    action();
  } catch (const std::exception& error) {
    publish_log(fmt::format("ERROR: {}", error.what()));
  }
}

// Runs the request for one entry of several that the user asked for at
// once; a failure names the entry in the log pane and the others go on.
template <typename Action>
void reporting_failures_of(std::string_view entry, Action action) {
  try {
    action();
  } catch (const std::exception& error) {
    log_not_passed_on(entry, error.what());
  }
}

}  // namespace morva
