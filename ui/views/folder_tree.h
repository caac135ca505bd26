#pragma once

// The folder tree: the drive's folders that have been visited, under a root
// item for the home folder, each folder's sub-folders in the name order of
// the file view, joined by lines. Items are found by their relative path, the chain of item
// names below the root, compared byte for byte (see name_bytes.h).

#include <QIcon>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <string>
#include <unordered_map>

#include "services/main_window.h"

namespace morva {

class FolderTree : public QTreeWidget {
 public:
  // Every item shows the icon.
  FolderTree(QWidget* parent, QIcon itemIcon);
  ~FolderTree() override;

  // The item for a relative path (empty or "." for the root), inserted
  // with the missing root when needed; a folder whose parent has no item
  // goes directly under the root. Expands its ancestors and scrolls it into
  // view as soon as the event loop runs; the selection stays as it is.
  TreeItem ensureItem(const std::filesystem::path& relative);
  // The existing item for a relative path, or TreeItem::None.
  TreeItem findItem(const std::filesystem::path& relative) const;
  // Removes the item with its subtree; an unknown item changes nothing.
  void deleteItem(TreeItem item);
  // Makes the item current and selected, as the folder shown, without a
  // currentItemChanged: the folder is open already.
  void showAsCurrent(TreeItem item);

  // The item's relative path; empty for the root.
  std::filesystem::path relativePath(const QTreeWidgetItem* item) const;
  QTreeWidgetItem* itemOf(TreeItem item) const;
  TreeItem handleOf(const QTreeWidgetItem* item) const;
  QTreeWidgetItem* rootItem() const;

 private:
  class Item;

  Item* find(const std::filesystem::path& relative) const;
  Item* newItem(const std::string& name);
  Item* itemWith(TreeItem handle) const;
  void forgetHandles(const Item& item);

  QIcon itemIcon_;
  Item* rootItem_ = nullptr;
  // Items carry a serial number as their handle, so that a handle of a
  // deleted item finds nothing instead of a dangling pointer.
  std::uintptr_t nextHandle_ = 1;
  std::unordered_map<TreeItem, Item*> items_;
  // The item ensured last, scrolled into view once the event loop runs.
  TreeItem scrollTarget_ = TreeItem::None;
  QTimer scrollPause_;
};

}  // namespace morva
