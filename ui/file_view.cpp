#include "ui/file_view.h"

#include <QHash>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <algorithm>
#include <array>
#include <functional>
#include <utility>

#include "ui/file_view_model.h"
#include "ui/file_view_order.h"
#include "ui/name_bytes.h"

namespace morva {

namespace {

constexpr int RepaintPauseMilliseconds = 30;

// The desktop's usual icon spacing, widened so that long names breathe.
const QSize IconSpacing(75 + 16, 75 + 12);

constexpr std::array<int, FileViewColumnCount> ColumnWidths{400, 150, 160, 90};

// Measuring a row lays out its text, and the list relays out every row
// whenever rows come or go: a drop of many files would measure each row
// again for every new one. A row's size depends only on its text, its icon
// and its column, as long as the view asks with the same layout (its form,
// style, font and item size), so each size is measured once for that layout.
class RememberingSizeDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The item rectangle only bounds wrapped text; the list asks with
    // other rectangles at times.
    const bool wrapped = option.features.testFlag(QStyleOptionViewItem::WrapText);
    const Layout layout{option.widget ? option.widget->style() : nullptr,
                        wrapped ? option.rect.size() : QSize(),
                        option.decorationSize,
                        option.features,
                        option.decorationPosition,
                        option.displayAlignment,
                        option.font};
    if (!(layout == layout_)) {
      sizes_.clear();
      layout_ = layout;
    }
    const SizeKey key{index.column(), qvariant_cast<QIcon>(index.data(Qt::DecorationRole)).cacheKey(),
                      index.data(Qt::DisplayRole).toString()};
    const auto known = sizes_.constFind(key);
    if (known != sizes_.cend()) return *known;
    return sizes_.insert(key, QStyledItemDelegate::sizeHint(option, index)).value();
  }

  // Lets go of the sizes of rows that are gone.
  void forgetSizes() { sizes_.clear(); }

 private:
  struct Layout {
    const QStyle* style = nullptr;
    QSize wrapRect;
    QSize decoration;
    QStyleOptionViewItem::ViewItemFeatures features;
    QStyleOptionViewItem::Position decorationPosition = QStyleOptionViewItem::Left;
    Qt::Alignment alignment;
    QFont font;
    bool operator==(const Layout&) const = default;
  };

  struct SizeKey {
    int column;
    qint64 icon;
    QString text;
    bool operator==(const SizeKey&) const = default;
    friend size_t qHash(const SizeKey& key, size_t seed) { return qHashMulti(seed, key.column, key.icon, key.text); }
  };

  mutable Layout layout_;
  mutable QHash<SizeKey, QSize> sizes_;
};

// The editor of a new folder's name: a confirmed name is handed over, the
// row itself is never renamed.
class NewFolderNameDelegate : public RememberingSizeDelegate {
 public:
  NewFolderNameDelegate(QObject* parent, std::function<void(const QString&)> confirmed)
      : RememberingSizeDelegate(parent), confirmed_(std::move(confirmed)) {}

  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex&) const override {
    if (const auto* line = qobject_cast<const QLineEdit*>(editor)) confirmed_(line->text());
  }

 private:
  std::function<void(const QString&)> confirmed_;
};

}  // namespace

FileView::FileView(QWidget* parent)
    : QStackedWidget(parent),
      model_(new FileViewModel(this)),
      listView_(new QListView(this)),
      detailsView_(new QTreeView(this)) {
  listView_->setModel(model_);
  detailsView_->setModel(model_);
  // One selection for both views, so that a change of mode keeps it.
  QItemSelectionModel* unused = detailsView_->selectionModel();
  detailsView_->setSelectionModel(listView_->selectionModel());
  delete unused;

  const auto confirmed = [this](const QString& name) { confirmedName_ = name; };
  for (QAbstractItemView* view : std::array<QAbstractItemView*, 2>{listView_, detailsView_}) {
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A row is selected whole, also where the view shows only its name.
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* delegate = new NewFolderNameDelegate(view, confirmed);
    view->setItemDelegate(delegate);
    connect(delegate, &QAbstractItemDelegate::closeEditor, this, &FileView::endNewFolderNaming);
    connect(view, &QAbstractItemView::doubleClicked, this, &FileView::openRequested);
    addWidget(view);
  }

  detailsView_->setRootIsDecorated(false);
  detailsView_->setItemsExpandable(false);
  detailsView_->setUniformRowHeights(true);
  detailsView_->setAllColumnsShowFocus(true);
  QHeaderView* header = detailsView_->header();
  header->setStretchLastSection(false);
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(false);
  for (int column = 0; column < FileViewColumnCount; ++column) header->resizeSection(column, ColumnWidths[column]);
  connect(header, &QHeaderView::sectionClicked, this, [this](int column) { emit columnClicked(column); });

  repaintPause_.setSingleShot(true);
  repaintPause_.setInterval(RepaintPauseMilliseconds);
  connect(&repaintPause_, &QTimer::timeout, this, [this] { paintViews(redraw_); });

  setMode(IconMode);
}

void FileView::setMode(std::int32_t mode) {
  mode_ = mode;
  if (mode == DetailsMode) {
    setCurrentWidget(detailsView_);
    return;
  }
  const bool icons = mode == IconMode;
  listView_->setViewMode(icons ? QListView::IconMode : QListView::ListMode);
  // Items are kept arranged in columns from the left, as in the list form.
  listView_->setFlow(QListView::TopToBottom);
  listView_->setWrapping(true);
  listView_->setMovement(QListView::Static);
  listView_->setResizeMode(QListView::Adjust);
  listView_->setWordWrap(icons);
  listView_->setIconSize(icons ? QSize(32, 32) : QSize(16, 16));
  listView_->setGridSize(icons ? IconSpacing : QSize());
  setCurrentWidget(listView_);
}

QAbstractItemView* FileView::currentView() const { return static_cast<QAbstractItemView*>(currentWidget()); }

std::int32_t FileView::insertRow(const FileRow& row, const QIcon& icon) {
  FileViewEntry entry = file_view_entry(row);
  entry.icon = icon;
  insertRows({std::move(entry)});
  return 0;
}

void FileView::insertRows(std::vector<FileViewEntry> entries) {
  model_->insertAtTop(std::move(entries));
  pauseRepainting();
}

void FileView::pauseRepainting() {
  // Rows of a drop come hundreds a second: the view shows them once per
  // pause rather than repainting for each.
  if (redraw_ && !repaintPause_.isActive()) {
    paintViews(false);
    repaintPause_.start();
  }
}

void FileView::removeRow(const std::string& name) { model_->removeNamed(name); }

void FileView::sortRows(std::int32_t column, bool descending) {
  model_->sort(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void FileView::clearRows() {
  model_->clear();
  for (QAbstractItemView* view : itemViews())
    static_cast<RememberingSizeDelegate*>(view->itemDelegate())->forgetSizes();
}

void FileView::setRedraw(bool on) {
  redraw_ = on;
  repaintPause_.stop();
  paintViews(on);
}

void FileView::paintViews(bool on) {
  listView_->setUpdatesEnabled(on);
  detailsView_->setUpdatesEnabled(on);
}

std::array<QAbstractItemView*, 2> FileView::itemViews() const { return {listView_, detailsView_}; }

std::optional<std::string> FileView::firstSelectedName() const {
  std::vector<std::string> names = selectedNames();
  if (names.empty()) return std::nullopt;
  return std::move(names.front());
}

std::vector<std::string> FileView::selectedNames() const {
  QModelIndexList selected = listView_->selectionModel()->selectedRows(NameColumn);
  std::sort(selected.begin(), selected.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  std::vector<std::string> names;
  for (const QModelIndex& index : selected) names.push_back(name_bytes_of(index.data(NameBytesRole)));
  return names;
}

std::vector<std::string> FileView::names() const {
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(model_->rowCount()));
  for (int row = 0; row < model_->rowCount(); ++row) names.push_back(model_->nameAt(row));
  return names;
}

void FileView::startNewFolderNaming(const QIcon& folderIcon) {
  if (namingNewFolder()) return;
  FileViewEntry entry = file_view_entry(FileRow{"New folder", {}, {}, {}, true, {}, {}});
  entry.icon = folderIcon;
  std::vector<FileViewEntry> entries;
  entries.push_back(std::move(entry));
  model_->insertAtTop(std::move(entries), true);
  newFolderItem_ = model_->index(0, NameColumn);
  confirmedName_.reset();
  currentView()->scrollToTop();
  currentView()->edit(newFolderItem_);
}

void FileView::endNewFolderNaming() {
  if (newFolderItem_.isValid()) model_->removeAt(newFolderItem_.row());
  newFolderItem_ = QPersistentModelIndex();
  if (const std::optional<QString> name = std::exchange(confirmedName_, std::nullopt)) emit newFolderNamed(*name);
}

}  // namespace morva
