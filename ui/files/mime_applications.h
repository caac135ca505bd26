#pragma once

// The desktop's applications for a type of file, as the XDG desktop entries
// and MIME associations declare them: the user's and the system's
// mimeapps.list (defaults, added and removed associations) and the
// MimeType= lines of the applications' .desktop files.

#include <QString>
#include <QStringList>
#include <vector>

namespace morva {

struct DesktopApplication {
  QString id;  // the desktop file's ID, "org.example.Viewer.desktop"
  QString name;
  QString icon;
  QString exec;  // the Exec= line as written
};

// Where the desktop keeps its entries and associations, most important
// first.
struct XdgFolders {
  QStringList config;  // XDG_CONFIG_HOME, then XDG_CONFIG_DIRS
  QStringList data;    // XDG_DATA_HOME, then XDG_DATA_DIRS
};

XdgFolders xdg_folders_from_environment();

// The applications for the types, the first type (the file's own) before
// its broader types: each type's defaults first, then its added
// associations, then the entries that list it; an application once only,
// and none that an association removes or that is hidden.
std::vector<DesktopApplication> applications_for(const QStringList& mimeTypes, const XdgFolders& folders);

// The file's type and the broader types it belongs to, as the desktop's
// MIME database tells them from its name and content.
QStringList mime_types_of(const QString& file);

// The program and arguments that an Exec= line gives for one file: %f, %F,
// %u and %U stand for the file, "%%" for "%", the other field codes are
// dropped, and a line without a code for the file gets the file last.
QStringList exec_command(const QString& exec, const QString& file);

}  // namespace morva
