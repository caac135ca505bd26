#include "ui/dragdrop/drag_selection.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace morva {

void claim_drag_selection(const QWidget& window) {
  // Other desktops (offscreen too) may answer for X11 without a connection.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection) return;
  constexpr std::string_view name = "XdndSelection";
  const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
      xcb_intern_atom_reply(connection,
                            xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
                            nullptr),
      &std::free);
  if (!atom) return;
  xcb_set_selection_owner(connection, static_cast<xcb_window_t>(window.winId()), atom->atom, XCB_CURRENT_TIME);
  xcb_flush(connection);
}

}  // namespace morva
