#pragma once

#include <QIcon>
#include <QString>
#include <initializer_list>

class QStyle;

namespace morva {

// Makes the desktop's icon theme available for file type icons: without a
// desktop session (a bare X server, the offscreen platform) Qt knows no
// theme and may not search the system's icon folders. The full-colour
// Adwaita icons stand behind whatever theme is chosen.
void use_desktop_icon_theme();

// The icon of the first of the names that the icon theme has, or the
// fallback.
QIcon themed_icon(std::initializer_list<QString> names, const QIcon& fallback);

// The icons of entries: from the icon theme, or the style's own.
QIcon folder_icon(const QStyle& style);
// The icon of a file type by its icon theme names (see file_type).
QIcon file_type_icon(const QString& iconName, const QString& genericIconName, const QStyle& style);
// A stack of documents, standing for several entries at once.
QIcon multi_item_icon(const QStyle& style);

}  // namespace morva
