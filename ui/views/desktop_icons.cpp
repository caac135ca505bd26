/*
 * Points Qt's icon lookup at the system's icon folders and picks theme icons, trying each named
 * candidate in turn before a style's built-in icon.
 */
#include "ui/views/desktop_icons.h"

#include <QStandardPaths>
#include <QStringList>
#include <QStyle>

namespace morva {

void use_desktop_icon_theme() {
  // Qt's own search paths stay first; each system icons folder not already listed is added after
  // them.
  QStringList searchPaths = QIcon::themeSearchPaths();
  for (const QString& folder :
       QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, "icons", QStandardPaths::LocateDirectory))
    if (!searchPaths.contains(folder)) searchPaths.append(folder);
  QIcon::setThemeSearchPaths(searchPaths);
  // A theme already chosen is kept.
  if (QIcon::themeName().isEmpty()) QIcon::setThemeName("hicolor");
  QIcon::setFallbackThemeName("Adwaita");
}

QIcon themed_icon(std::initializer_list<QString> names, const QIcon& fallback) {
  for (const QString& name : names)
    if (!name.isEmpty() && QIcon::hasThemeIcon(name)) return QIcon::fromTheme(name);
  return fallback;
}

QIcon folder_icon(const QStyle& style) { return themed_icon({"folder"}, style.standardIcon(QStyle::SP_DirIcon)); }

QIcon file_type_icon(const QString& iconName, const QString& genericIconName, const QStyle& style) {
  // For a type with no icon names only text-x-generic is tried, then the style's file icon.
  return themed_icon({iconName, genericIconName, "text-x-generic"}, style.standardIcon(QStyle::SP_FileIcon));
}

QIcon multi_item_icon(const QStyle& style) {
  return themed_icon({"document-multiple", "folder-documents"}, style.standardIcon(QStyle::SP_FileIcon));
}

}  // namespace morva
