#pragma once

// On X11 a drag offers its data through the XdndSelection, which the drag
// takes as it starts, stamped with the newest time the toolkit has seen,
// among them the times of other programs' requests for selections. After
// drags to a file manager that time was seen to hold the wall clock in
// seconds, far ahead of the server's clock in milliseconds, and the server
// ignores a claim stamped in its future. Once another program had owned the
// selection (a drop from it), no drag out of this window could hand over
// its data any more. This claims the selection for the window with the
// server's current time, on the toolkit's own connection, so that the
// requests for the data still reach the drag.
//
// Does nothing where the desktop is not X11.

class QWidget;

namespace morva {

void claim_drag_selection(const QWidget& window);

}  // namespace morva
