/*
 * Places the widgets that the keypic dialogs share, converting dialog units through the given
 * DialogUnits: two edits stretched to a fixed right edge, and a 128-pixel thumbnail centred in an
 * area given in units.
 */
#include "ui/dialogs/keypic_dialog_layout.h"

#include <QLineEdit>

#include "ui/dialogs/dialog_units.h"
#include "ui/dialogs/pin_edit.h"

namespace morva {

namespace {

constexpr int IconSize = 128;
// The right edge of the edits, in dialog units.
constexpr int RightEdge = 294;

}  // namespace

PinEdit* add_keypic_and_pin_edits(QWidget& dialog, const DialogUnits& units, const std::string& keypicName, int left) {
  auto* keypicEdit = new QLineEdit(QString::fromStdString(keypicName), &dialog);
  keypicEdit->setObjectName("keypicEdit");
  keypicEdit->setReadOnly(true);
  keypicEdit->setGeometry(units.rect(left, 14, RightEdge - left, 14));
  auto* pinEdit = new PinEdit(&dialog);
  pinEdit->setObjectName("pinEdit");
  pinEdit->setGeometry(units.rect(left, 36, RightEdge - left, 14));
  return pinEdit;
}

QPoint dialog_keypic_icon_position(const DialogUnits& units, int down) {
  const int left = units.x(9), right = units.x(90), bottom = units.y(110 + down);
  // With units.x(9) = 18 and units.x(90) = 180 the left edge is 18 + (162 - 128) / 2 + 6 = 41.
  return QPoint(left + (right - left - IconSize) / 2 + 6, bottom - IconSize / 2);
}

}  // namespace morva
