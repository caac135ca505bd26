#pragma once

class QWidget;

namespace morva {

// Keeps a top-level window inside the available area of its screen (the
// screen less its panels and docks), title bar included: a size kept from a
// larger screen, or one in dialog units at a high scale factor, may be
// larger than the screen. The size shrinks no further than the window's
// minimum; a window the program never placed is left for the desktop to
// place.
void fit_into_screen(QWidget& window);

}  // namespace morva
