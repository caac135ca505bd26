#include "ui/views/folder_tree.h"

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ui/files/name_bytes.h"
#include "ui/files/text_locale.h"
#include "ui/views/branch_lines_style.h"

namespace morva {

namespace {

// Rows a third taller than the style's, so that the tree reads loosely.
class TallRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(size.height() * 4 / 3);
    return size;
  }
};

bool is_root_path(const std::filesystem::path& relative) { return relative.empty() || relative == "."; }

}  // namespace

// An item that knows its handle, its name and its children by name, so that
// a folder of many sub-folders finds and places each one without reading
// every sibling.
class FolderTree::Item : public QTreeWidgetItem {
 public:
  Item(std::string name, TreeItem handle)
      : QTreeWidgetItem(QStringList{QString::fromStdString(name)}),
        name_(std::move(name)),
        collationKey_(text_locale().collationKey(name_)),
        handle_(handle) {
    setData(0, NameBytesRole, name_bytes_value(name_));
  }

  const std::string& name() const { return name_; }
  TreeItem handle() const { return handle_; }

  Item* childNamed(const std::string& name) const {
    const auto found = children_.find(name);
    return found == children_.end() ? nullptr : found->second;
  }

  // Adds the child in name order: after the children whose names sort
  // before it or with it.
  void add(Item* item) {
    int first = 0;
    int last = childCount();
    while (first < last) {
      const int middle = first + (last - first) / 2;
      if (item->collationKey_ < static_cast<Item*>(child(middle))->collationKey_)
        last = middle;
      else
        first = middle + 1;
    }
    insertChild(first, item);
    children_.emplace(item->name_, item);
  }

  void forget(const Item* child) { children_.erase(child->name_); }

 private:
  std::string name_;
  std::string collationKey_;
  TreeItem handle_;
  std::unordered_map<std::string, Item*> children_;
};

FolderTree::FolderTree(QWidget* parent, QIcon itemIcon) : QTreeWidget(parent), itemIcon_(std::move(itemIcon)) {
  setColumnCount(1);
  setHeaderHidden(true);
  setRootIsDecorated(true);
  auto* lines = new BranchLinesStyle;
  lines->setParent(this);
  setStyle(lines);
  setItemDelegate(new TallRowDelegate(this));
  setUniformRowHeights(true);
  // A long name scrolls sideways instead of being cut: the column takes
  // the width of its names whenever the items shown change, once for the
  // items that arrive together.
  header()->setStretchLastSection(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scrollPause_.setSingleShot(true);
  connect(&scrollPause_, &QTimer::timeout, this, [this] {
    if (QTreeWidgetItem* item = itemOf(std::exchange(scrollTarget_, TreeItem::None))) scrollToItem(item);
    resizeColumnToContents(0);
  });
  for (const auto change : {&QTreeView::expanded, &QTreeView::collapsed})
    connect(this, change, &scrollPause_, qOverload<>(&QTimer::start));
}

FolderTree::~FolderTree() = default;

FolderTree::Item* FolderTree::newItem(const std::string& name) {
  auto* item = new Item(name, TreeItem{nextHandle_++});
  item->setIcon(0, itemIcon_);
  items_.emplace(item->handle(), item);
  return item;
}

TreeItem FolderTree::ensureItem(const std::filesystem::path& relative) {
  Item* item = nullptr;
  if (is_root_path(relative)) {
    if (!rootItem_) {
      rootItem_ = newItem("MorvaDrive");
      addTopLevelItem(rootItem_);
    }
    item = rootItem_;
  } else {
    Item* parent = find(relative.parent_path());
    if (!parent) parent = itemWith(ensureItem(""));
    const std::string name = relative.filename().string();
    item = parent->childNamed(name);
    if (!item) {
      item = newItem(name);
      parent->add(item);
    }
  }
  // Scrolling lays out the whole tree: the sub-folders of a folder that
  // is opened arrive one by one, and the tree scrolls once for them all.
  for (QTreeWidgetItem* ancestor = item->parent(); ancestor; ancestor = ancestor->parent()) ancestor->setExpanded(true);
  scrollTarget_ = item->handle();
  scrollPause_.start();
  return item->handle();
}

TreeItem FolderTree::findItem(const std::filesystem::path& relative) const { return handleOf(find(relative)); }

FolderTree::Item* FolderTree::find(const std::filesystem::path& relative) const {
  if (is_root_path(relative)) return rootItem_;
  Item* item = rootItem_;
  for (auto component = relative.begin(); item && component != relative.end(); ++component)
    item = item->childNamed(component->string());
  return item;
}

void FolderTree::deleteItem(TreeItem handle) {
  Item* item = itemWith(handle);
  if (!item) return;
  if (item == rootItem_) rootItem_ = nullptr;
  if (item->parent()) static_cast<Item*>(item->parent())->forget(item);
  forgetHandles(*item);
  delete item;
  scrollPause_.start();
}

void FolderTree::showAsCurrent(TreeItem handle) {
  Item* item = itemWith(handle);
  if (!item || item == currentItem()) return;
  const QSignalBlocker quiet(this);
  setCurrentItem(item);
}

void FolderTree::forgetHandles(const Item& item) {
  items_.erase(item.handle());
  for (int index = 0; index < item.childCount(); ++index) forgetHandles(*static_cast<const Item*>(item.child(index)));
}

std::filesystem::path FolderTree::relativePath(const QTreeWidgetItem* item) const {
  std::vector<std::string> names;
  for (; item && item != rootItem_; item = item->parent()) names.push_back(static_cast<const Item*>(item)->name());
  std::filesystem::path relative;
  for (auto name = names.rbegin(); name != names.rend(); ++name) relative /= *name;
  return relative;
}

QTreeWidgetItem* FolderTree::rootItem() const { return rootItem_; }

QTreeWidgetItem* FolderTree::itemOf(TreeItem handle) const { return itemWith(handle); }

FolderTree::Item* FolderTree::itemWith(TreeItem handle) const {
  const auto found = items_.find(handle);
  return found == items_.end() ? nullptr : found->second;
}

TreeItem FolderTree::handleOf(const QTreeWidgetItem* item) const {
  return item ? static_cast<const Item*>(item)->handle() : TreeItem::None;
}

}  // namespace morva
