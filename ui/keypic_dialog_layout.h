#pragma once

// The keypic's thumbnail in the binding dialog and the Entropy Explorer:
// both dialogs keep it in the area from (9, 59) to (90, 110) dialog units,
// left of their group box.

#include <QPoint>

namespace morva {

class DialogUnits;

// Top-left pixel of the 128 x 128 thumbnail: centred across the area and six
// pixels to the right, its top edge 64 pixels above the area's bottom.
QPoint dialog_keypic_icon_position(const DialogUnits& units);

}  // namespace morva
