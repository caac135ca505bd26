#pragma once

// Messages for the user: every component reports by publishing a "Log"
// event, which the event log writes into the log pane.

#include <string_view>

namespace morva {

// Publishes "Log" with the text. A text longer than the bus carries is cut
// at the last whole UTF-8 character that fits, so that long reports (an
// error naming two long paths) still reach the user.
void publish_log(std::string_view text);

}  // namespace morva
