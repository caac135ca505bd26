/*
 * Runs a modal menu and compares the chosen action with "Copy here"; a dismissed menu returns
 * null.
 */
#include "ui/menus/copy_here_menu.h"

#include <QAction>
#include <QMenu>

namespace morva {

bool ask_copy_here(QWidget* parent, const QPoint& screenPoint) {
  QMenu menu(parent);
  QAction* copy = menu.addAction("Copy here");
  menu.setDefaultAction(copy);
  menu.addSeparator();
  menu.addAction("Cancel");
  return menu.exec(screenPoint) == copy;
}

}  // namespace morva
