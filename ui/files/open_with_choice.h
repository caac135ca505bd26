#pragma once

// "Open with...": the desktop's applications for the file's type (see
// mime_applications.h) first, then a box for a program of the user's own
// choice with its arguments.

#include <QStringList>
#include <optional>

class QWidget;

namespace morva {

struct XdgFolders;

// The program and arguments that open the file, or nothing when the user
// cancels or names nothing.
std::optional<QStringList> choose_open_command(QWidget* parent, const QString& file, const XdgFolders& folders);

}  // namespace morva
