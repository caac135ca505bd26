#pragma once

// Context menu requests of a list or details view, from the mouse and from
// the keyboard alike, handed on as a point on the screen that the window
// hit-tests to choose its menu.

#include <QPoint>
#include <functional>

class QAbstractItemView;

namespace morva {

// A right click hands on its own point, once the button is released without
// a drag. A request from the keyboard (the menu key, or Shift+F10 while the
// view has the focus) hands on keyboard_menu_point, so that it picks the
// menu of the current row, or of whatever lies in the middle of the view.
void route_context_menu_requests(QAbstractItemView& view, std::function<void(const QPoint& screenPoint)> handler);

// In viewport coordinates: the centre of the current item while that is in
// sight, otherwise the centre of the viewport.
QPoint keyboard_menu_point(const QAbstractItemView& view);

}  // namespace morva
