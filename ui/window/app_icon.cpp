#include "ui/window/app_icon.h"

#include <QDir>
#include <QtGlobal>

// Resources compiled into a static library are registered only on request.
static void register_resources() { Q_INIT_RESOURCE(morvadrive); }

namespace morva {

QIcon app_icon() {
  static const bool registered = (register_resources(), true);
  Q_UNUSED(registered);
  // Every size drawn, so that small ones are not blurred down from the largest.
  const QDir sizes(":/morvadrive/icons");
  QIcon icon;
  for (const QString& name : sizes.entryList(QDir::Files)) icon.addFile(sizes.filePath(name));
  return icon;
}

}  // namespace morva
