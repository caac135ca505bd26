#pragma once

// What the binding dialog and the Entropy Explorer share: the keypic's name
// and the PIN at the top, and the keypic's thumbnail in the area from (9, 59)
// to (90, 110) dialog units, left of their group box.

#include <QPoint>
#include <string>

class QWidget;

namespace morva {

class DialogUnits;
class PinEdit;

// Creates, in this tab order, the read-only "keypicEdit" showing the name and
// the "pinEdit" below it, from their left edge (dialog units) to the right
// edge of the group box below them, and returns the PIN edit. The PIN shows
// as dots until the user turns on the edit's eye.
PinEdit* add_keypic_and_pin_edits(QWidget& dialog, const DialogUnits& units, const std::string& keypicName,
                                  int left = 14);

// Top-left pixel of the 128 x 128 thumbnail: centred across the area and six
// pixels to the right, its top edge 64 pixels above the area's bottom. The
// area lies `down` dialog units lower in a dialog with more rows above it.
QPoint dialog_keypic_icon_position(const DialogUnits& units, int down = 0);

}  // namespace morva
