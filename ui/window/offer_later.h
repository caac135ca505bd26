#pragma once

// Offers that follow a drop or a drag wait until it is over: the desktop
// waits for its answer meanwhile. They are dropped when the program is
// ending by then, since the services they need are stopping.

#include <QObject>
#include <QTimer>

#include "services/main_window.h"

namespace morva {

// Runs the action on the window's thread once the current event is handled,
// while `owner` lives and the services still reach the window.
template <typename Action>
void offer_later(const QObject* owner, Action action) {
  QTimer::singleShot(0, owner, [action] {
    if (main_window()) action();
  });
}

}  // namespace morva
