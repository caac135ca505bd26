#include "ui/window/app_icon.h"

#include <QtGlobal>

// Resources compiled into a static library are registered only on request.
static void register_resources() { Q_INIT_RESOURCE(morvadrive); }

namespace morva {

QIcon app_icon() {
  static const bool registered = (register_resources(), true);
  Q_UNUSED(registered);
  return QIcon(":/morvadrive/morvadrive.png");
}

}  // namespace morva
