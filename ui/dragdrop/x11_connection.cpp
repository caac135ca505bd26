/*
 * Finds the toolkit's X11 connection only under the xcb platform and interns atoms on it.
 */
#include "ui/dragdrop/x11_connection.h"

#include <QGuiApplication>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace morva {

xcb_connection_t* x11_connection() {
  // Other desktops may answer for X11 without a connection.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

xcb_atom_t x11_atom(xcb_connection_t* connection, std::string_view name) {
  // Asks with only_if_exists 0, so a missing atom is created. xcb allocates the reply, which is
  // freed with std::free; no reply yields XCB_ATOM_NONE.
  const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
      xcb_intern_atom_reply(connection,
                            xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
                            nullptr),
      &std::free);
  return atom ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace morva
