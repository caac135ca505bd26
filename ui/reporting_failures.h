#pragma once

#include <fmt/format.h>

#include <exception>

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

}  // namespace morva
