/*
 * Caches icons by their pair of theme names, each pair resolved once.
 */
#include "ui/views/file_type_icons.h"

#include "ui/views/desktop_icons.h"

namespace morva {

const QIcon& FileTypeIcons::icon(const QString& iconName, const QString& genericIconName, const QStyle& style) {
  const std::pair names(iconName, genericIconName);
  auto known = icons_.find(names);
  // The style matters only on a pair's first lookup.
  if (known == icons_.end()) known = icons_.insert(names, file_type_icon(iconName, genericIconName, style));
  return *known;
}

}  // namespace morva
