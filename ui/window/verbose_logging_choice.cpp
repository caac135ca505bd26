/*
 * Reads and writes the verbose-logging choice under one QSettings key; a key that was never set
 * reads as off.
 */
#include "ui/window/verbose_logging_choice.h"

#include <QSettings>

namespace morva {

namespace {

constexpr const char* VerboseLoggingKey = "log/verbose";

}  // namespace

bool kept_verbose_logging() { return QSettings().value(VerboseLoggingKey, false).toBool(); }

void keep_verbose_logging(bool on) { QSettings().setValue(VerboseLoggingKey, on); }

}  // namespace morva
