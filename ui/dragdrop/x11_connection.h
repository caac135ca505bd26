#pragma once

// The toolkit's own connection to the X server, for the few things of a
// drag that the toolkit does not do itself.

#include <xcb/xcb.h>

#include <string_view>

namespace morva {

// The connection, or none where the desktop is not X11 (offscreen too).
xcb_connection_t* x11_connection();

// The atom of `name`; 0 when the server does not answer.
xcb_atom_t x11_atom(xcb_connection_t* connection, std::string_view name);

}  // namespace morva
