#pragma once

// On X11 a drag offers its data through the XdndSelection, which the drag
// takes as it starts, stamped with the newest time the toolkit has seen in
// an event. Some file managers ask for the data with the wall clock in
// seconds where the server's clock in milliseconds belongs; the toolkit
// then takes that far-off time as its own, and the server ignores every
// later claim stamped with it. Once another program has owned the selection
// (a drop from it), no drag out of this window could hand over its data any
// more. This claims the selection for the window with the server's current
// time, on the toolkit's own connection, so that the requests for the data
// still reach the drag.
//
// Does nothing where the desktop is not X11.

class QWidget;

namespace morva {

void claim_drag_selection(const QWidget& window);

}  // namespace morva
