#pragma once

// Whether all bindings end when the user leaves the desk (the session locks,
// the system goes to sleep): the user's choice, kept between runs. On until
// the user turns it off.

namespace morva {

bool kept_end_bindings_on_leaving();
void keep_end_bindings_on_leaving(bool on);

}  // namespace morva
