#pragma once

// The folder tree: the drive's folders that have been visited, under a root
// item for the home folder. Items are found by their relative path, the
// chain of item names below the root, compared byte for byte (see
// name_bytes.h).

#include <QIcon>
#include <QTreeWidget>
#include <filesystem>
#include <string>

#include "services/main_window.h"

namespace morva {

class FolderTree : public QTreeWidget {
 public:
  // Every item shows the icon.
  FolderTree(QWidget* parent, QIcon itemIcon);

  // The item for a relative path (empty or "." for the root), inserted
  // with the missing root when needed; a folder whose parent has no item
  // goes directly under the root. Scrolls it into view, expanding its
  // ancestors; the selection stays as it is.
  TreeItem ensureItem(const std::filesystem::path& relative);
  // The existing item for a relative path, or TreeItem::None.
  TreeItem findItem(const std::filesystem::path& relative) const;
  // Removes the item with its subtree; an unknown item changes nothing.
  void deleteItem(TreeItem item);

  // The item's relative path; empty for the root.
  std::filesystem::path relativePath(const QTreeWidgetItem* item) const;
  QTreeWidgetItem* itemOf(TreeItem item) const;
  TreeItem handleOf(const QTreeWidgetItem* item) const;
  QTreeWidgetItem* rootItem() const { return rootItem_; }

 private:
  QTreeWidgetItem* find(const std::filesystem::path& relative) const;
  QTreeWidgetItem* newItem(const std::string& name);

  QIcon itemIcon_;
  QTreeWidgetItem* rootItem_ = nullptr;
  // Items carry a serial number as their handle, so that a handle of a
  // deleted item finds nothing instead of a dangling pointer.
  std::uintptr_t nextHandle_ = 1;
};

}  // namespace morva
