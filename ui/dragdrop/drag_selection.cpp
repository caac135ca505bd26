/*
 * Claims the XdndSelection for the window's X window with the server's current time, and returns
 * without doing anything when there is no X11 connection or no such atom.
 */
#include "ui/dragdrop/drag_selection.h"

#include <QWidget>

#include "ui/dragdrop/x11_connection.h"

namespace morva {

void claim_drag_selection(const QWidget& window) {
  xcb_connection_t* connection = x11_connection();
  if (!connection) return;
  const xcb_atom_t selection = x11_atom(connection, "XdndSelection");
  if (selection == XCB_ATOM_NONE) return;
  xcb_set_selection_owner(connection, static_cast<xcb_window_t>(window.winId()), selection, XCB_CURRENT_TIME);
  // Flushing sends the claim at once.
  xcb_flush(connection);
}

}  // namespace morva
