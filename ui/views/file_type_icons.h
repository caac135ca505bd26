#pragma once

// The icons of file types, each looked up in the icon theme once: a folder
// of many files of one type asks for the same icon for every row.

#include <QHash>
#include <QIcon>
#include <QString>
#include <utility>

class QStyle;

namespace morva {

class FileTypeIcons {
 public:
  // As file_type_icon (desktop_icons.h) gives it.
  const QIcon& icon(const QString& iconName, const QString& genericIconName, const QStyle& style);

 private:
  QHash<std::pair<QString, QString>, QIcon> icons_;
};

}  // namespace morva
