#pragma once

// Messages for the user: every component reports by publishing a "Log"
// event, which the event log writes into the log pane.

#include <string_view>

namespace morva {

// Publishes "Log" with the text. A text longer than the bus carries is cut
// at the last whole UTF-8 character that fits, so that long reports (an
// error naming two long paths) still reach the user. When the bus has no
// room, the line goes straight into the log pane instead, from the calling
// thread; it never waits for room.
void publish_log(std::string_view text);

// Logs "ERROR: '<entry>' was not passed on: <reason>", for a request about
// one entry (a file to encrypt, say) that could not be published.
void log_not_passed_on(std::string_view entry, std::string_view reason);

}  // namespace morva
