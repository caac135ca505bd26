/*
 * Centres the 128-pixel thumbnail across the area's pixel width, six pixels to the right, with its
 * centre on the area's bottom edge.
 */
#include "ui/dialog_keypic_icon.h"

#include "ui/dialog_units.h"

namespace morva {

namespace {

constexpr int IconSize = 128;

}  // namespace

QPoint dialog_keypic_icon_position(const DialogUnits& units) {
  const int left = units.x(9), right = units.x(90), bottom = units.y(110);
  return QPoint(left + (right - left - IconSize) / 2 + 6, bottom - IconSize / 2);
}

}  // namespace morva
