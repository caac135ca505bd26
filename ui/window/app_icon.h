#pragma once

#include <QIcon>

namespace morva {

// The program's icon: the window icon and the About box's picture.
QIcon app_icon();

}  // namespace morva
