#pragma once

// Closing the window ends the program, and with it the bindings, which live
// only in memory, and the file work not yet finished: closing asks first
// when it would end either, and otherwise just closes.

#include <cstdint>
#include <optional>
#include <string>

class QWidget;

namespace morva {

struct ServiceContext;

// What closing would end.
struct ClosingLosses {
  std::int64_t unfinishedFiles = 0;  // queued or under way
  bool bindingValid = false;
};

ClosingLosses closing_losses(ServiceContext& context);

// The question to ask before closing; none when closing ends nothing.
std::optional<std::string> closing_question(const ClosingLosses& losses);

// Whether the window may close: at once when closing ends nothing, otherwise
// when the user answers the question with Close.
bool closing_confirmed(QWidget* window, ServiceContext& context);

}  // namespace morva
