#pragma once

// Whether the log traces every event of the bus: the user's choice, kept
// between runs. Off until the user turns it on, so that the log shows only
// the messages meant for the user.

namespace morva {

bool kept_verbose_logging();
void keep_verbose_logging(bool on);

}  // namespace morva
