#pragma once

#include <QPoint>

class QWidget;

namespace morva {

// Asks whether files dropped with the right button (or Shift) are copied
// into the folder shown as they are stored: a pop-up menu at the drop point
// (screen coordinates) with "Copy here", the default, a separator and
// "Cancel". True only when "Copy here" is chosen; "Cancel" and dismissing
// the menu give false.
bool ask_copy_here(QWidget* parent, const QPoint& screenPoint);

}  // namespace morva
