/*
 * Stores the choice to end bindings on leaving the desk in QSettings, and reads it as on when it
 * was never stored.
 */
#include "ui/window/leaving_desk_choice.h"

#include <QSettings>

namespace morva {

namespace {

constexpr const char* EndOnLeavingKey = "bindings/endWhenDeskIsLeft";

}  // namespace

bool kept_end_bindings_on_leaving() { return QSettings().value(EndOnLeavingKey, true).toBool(); }

void keep_end_bindings_on_leaving(bool on) { QSettings().setValue(EndOnLeavingKey, on); }

}  // namespace morva
