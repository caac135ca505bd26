/*
 * Keeps a single-column tree of folder items under one root item. Each item carries its exact name
 * bytes in NameBytesRole for matching, and a serial number in HandleRole that serves as its
 * handle. ensureItem and find walk a relative path from the root one component at a time through
 * child_named, and relativePath walks back up to the root. Callers hold handles rather than item
 * pointers; itemOf searches the whole tree for a handle, so the handle of a deleted item finds
 * nothing, because serials are never reused.
 */
#include "ui/folder_tree.h"

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <string>
#include <utility>
#include <vector>

#include "ui/name_bytes.h"

namespace morva {

namespace {

// Holds the item's serial from nextHandle_; names are matched on the NameBytesRole data, never on
// the shown text.
constexpr int HandleRole = Qt::UserRole;

// Rows a third taller than the style's, so that the tree reads loosely.
class TallRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Integer arithmetic truncates: a 21-pixel hint becomes 28, and a 20-pixel one becomes 26.
    size.setHeight(size.height() * 4 / 3);
    return size;
  }
};

// Both forms name the root, so the parent_path() of a one-component path (from "a" to "") resolves
// to the root.
bool is_root_path(const std::filesystem::path& relative) { return relative.empty() || relative == "."; }

std::string name_of(const QTreeWidgetItem& item) { return name_bytes_of(item.data(0, NameBytesRole)); }

// Only direct children are scanned, and the first one whose name bytes match wins.
QTreeWidgetItem* child_named(QTreeWidgetItem* parent, const std::string& name) {
  for (int index = 0; index < parent->childCount(); ++index)
    if (name_of(*parent->child(index)) == name) return parent->child(index);
  return nullptr;
}

// Depth-first over the whole subtree, so the cost grows with the number of items in the tree.
QTreeWidgetItem* item_with_handle(QTreeWidgetItem* parent, TreeItem handle) {
  for (int index = 0; index < parent->childCount(); ++index) {
    QTreeWidgetItem* child = parent->child(index);
    if (child->data(0, HandleRole).toULongLong() == static_cast<qulonglong>(handle)) return child;
    if (QTreeWidgetItem* found = item_with_handle(child, handle)) return found;
  }
  return nullptr;
}

}  // namespace

// Uniform row heights stay correct because the delegate scales every row by the same factor.
FolderTree::FolderTree(QWidget* parent, QIcon itemIcon) : QTreeWidget(parent), itemIcon_(std::move(itemIcon)) {
  setColumnCount(1);
  setHeaderHidden(true);
  setRootIsDecorated(true);
  setItemDelegate(new TallRowDelegate(this));
  setUniformRowHeights(true);
  // A long name scrolls sideways instead of being cut.
  header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  header()->setStretchLastSection(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

QTreeWidgetItem* FolderTree::newItem(const std::string& name) {
  auto* item = new QTreeWidgetItem(QStringList{QString::fromStdString(name)});
  item->setData(0, NameBytesRole, name_bytes_value(name));
  item->setIcon(0, itemIcon_);
  item->setData(0, HandleRole, QVariant::fromValue<qulonglong>(nextHandle_++));
  return item;
}

TreeItem FolderTree::ensureItem(const std::filesystem::path& relative) {
  QTreeWidgetItem* item = nullptr;
  if (is_root_path(relative)) {
    if (!rootItem_) {
      // This label never enters a relative path, because relativePath stops at rootItem_.
      rootItem_ = newItem("MorvaDrive");
      addTopLevelItem(rootItem_);
    }
    item = rootItem_;
  } else {
    QTreeWidgetItem* parent = find(relative.parent_path());
    // An ancestor without an item sends the folder under the root: for "a/b/c" with no "a/b" item,
    // "c" becomes a child of the root.
    if (!parent) parent = itemOf(ensureItem(""));
    const std::string name = relative.filename().string();
    item = child_named(parent, name);
    if (!item) {
      item = newItem(name);
      parent->addChild(item);
    }
  }
  // The selection is not touched; only the view scrolls, expanding ancestors as needed.
  scrollToItem(item);
  return handleOf(item);
}

TreeItem FolderTree::findItem(const std::filesystem::path& relative) const { return handleOf(find(relative)); }

QTreeWidgetItem* FolderTree::find(const std::filesystem::path& relative) const {
  if (is_root_path(relative)) return rootItem_;
  QTreeWidgetItem* item = rootItem_;
  // Stops at the first component with no child, returning null.
  for (auto component = relative.begin(); item && component != relative.end(); ++component)
    item = child_named(item, component->string());
  return item;
}

void FolderTree::deleteItem(TreeItem handle) {
  QTreeWidgetItem* item = itemOf(handle);
  if (!item) return;
  // Cleared before the delete so that find and ensureItem never see a freed root; the next
  // ensureItem builds a new one.
  if (item == rootItem_) rootItem_ = nullptr;
  delete item;
}

std::filesystem::path FolderTree::relativePath(const QTreeWidgetItem* item) const {
  std::vector<std::string> names;
  // The walk stops at the root, which is excluded, so the root yields an empty path.
  for (; item && item != rootItem_; item = item->parent()) names.push_back(name_of(*item));
  std::filesystem::path relative;
  for (auto name = names.rbegin(); name != names.rend(); ++name) relative /= *name;
  return relative;
}

QTreeWidgetItem* FolderTree::itemOf(TreeItem handle) const {
  // Starts from the invisible root so the top-level root item is checked too.
  return handle == TreeItem::None ? nullptr : item_with_handle(invisibleRootItem(), handle);
}

TreeItem FolderTree::handleOf(const QTreeWidgetItem* item) const {
  return item ? TreeItem{static_cast<std::uintptr_t>(item->data(0, HandleRole).toULongLong())} : TreeItem::None;
}

}  // namespace morva
