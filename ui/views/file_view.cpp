#include "ui/views/file_view.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <algorithm>
#include <array>
#include <functional>
#include <utility>

#include "ui/files/name_bytes.h"
#include "ui/views/file_view_model.h"
#include "ui/views/file_view_order.h"

namespace morva {

namespace {

constexpr int RepaintPauseMilliseconds = 30;

// The desktop's usual icon spacing, widened so that long names breathe.
const QSize IconSpacing(75 + 16, 75 + 12);

constexpr std::array<int, FileViewColumnCount> ColumnWidths{400, 150, 160, 90};

// The list gives all its rows one size, so that it lays out many thousands
// of rows without measuring each; it asks for the size of one row per
// layout. As large icons that size is the icon grid's cell, where names
// wrap; as a list, the size of a row that shows the widest name.
class UniformSizeDelegate : public QStyledItemDelegate {
 public:
  UniformSizeDelegate(QObject* parent, const WidestName& widestName)
      : QStyledItemDelegate(parent), widestName_(widestName) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto* list = qobject_cast<const QListView*>(option.widget);
    if (!list) return QStyledItemDelegate::sizeHint(option, index);
    if (list->viewMode() == QListView::IconMode) return list->gridSize() - IconCellMargins;
    // The row measured as if it showed the widest name.
    QStyleOptionViewItem widest = option;
    initStyleOption(&widest, index);
    widest.text = widestName_.text();
    return list->style()->sizeFromContents(QStyle::CT_ItemViewItem, &widest, QSize(), list) +
           QSize(widestName_.extraWidth(), 0);
  }

 private:
  static constexpr QSize IconCellMargins{6, 6};

  const WidestName& widestName_;
};

// The editor of a new folder's name or of a rename: a confirmed name is
// handed over, the row itself is never renamed.
class NewFolderNameDelegate : public UniformSizeDelegate {
 public:
  NewFolderNameDelegate(QObject* parent, const WidestName& widestName, std::function<void(const QString&)> confirmed)
      : UniformSizeDelegate(parent, widestName), confirmed_(std::move(confirmed)) {}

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
    auto* delegate = new NewFolderNameDelegate(view, widestName_, confirmed);
    view->setItemDelegate(delegate);
    connect(delegate, &QAbstractItemDelegate::closeEditor, this, &FileView::endNaming);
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
  // The arrow of the sort column and its direction (see sortRows).
  header->setSortIndicatorShown(true);
  header->setSortIndicator(NameColumn, Qt::AscendingOrder);
  for (int column = 0; column < FileViewColumnCount; ++column) header->resizeSection(column, ColumnWidths[column]);
  connect(header, &QHeaderView::sectionClicked, this, [this](int column) { emit columnClicked(column); });

  // Rows that come or go, or a sort, keep the filter.
  const auto refilter = [this] {
    if (!nameFilter_.isEmpty()) applyNameFilter();
  };
  connect(model_, &QAbstractItemModel::rowsInserted, this, refilter);
  connect(model_, &QAbstractItemModel::rowsRemoved, this, refilter);
  connect(model_, &QAbstractItemModel::modelReset, this, refilter);
  connect(model_, &QAbstractItemModel::layoutChanged, this, refilter);

  repaintPause_.setSingleShot(true);
  repaintPause_.setInterval(RepaintPauseMilliseconds);
  connect(&repaintPause_, &QTimer::timeout, this, [this] { paintViews(redraw_); });

  setMode(IconMode);
}

void FileView::setMode(std::int32_t mode) {
  mode_ = mode;
  if (mode == DetailsMode) {
    setCurrentWidget(detailsView_);
    // A mnemonic or a click on the pane's title reaches the form shown.
    setFocusProxy(detailsView_);
    return;
  }
  const bool icons = mode == IconMode;
  listView_->setViewMode(icons ? QListView::IconMode : QListView::ListMode);
  // Icons fill the width row by row, as a file manager's do; the list
  // fills columns from the left.
  listView_->setFlow(icons ? QListView::LeftToRight : QListView::TopToBottom);
  listView_->setWrapping(true);
  listView_->setMovement(QListView::Static);
  listView_->setResizeMode(QListView::Adjust);
  listView_->setWordWrap(icons);
  listView_->setIconSize(icons ? QSize(32, 32) : QSize(16, 16));
  listView_->setGridSize(icons ? IconSpacing : QSize());
  listView_->setUniformItemSizes(true);
  setCurrentWidget(listView_);
  setFocusProxy(listView_);
}

QAbstractItemView* FileView::currentView() const { return static_cast<QAbstractItemView*>(currentWidget()); }

std::int32_t FileView::insertRow(const FileRow& row, const QIcon& icon) {
  FileViewEntry entry = file_view_entry(row);
  entry.icon = icon;
  insertRows({std::move(entry)});
  return 0;
}

void FileView::insertRows(std::vector<FileViewEntry> entries) {
  noteNameWidths(entries);
  model_->insertAtTop(std::move(entries));
  pauseRepainting();
}

void FileView::noteNameWidths(const std::vector<FileViewEntry>& entries) {
  for (const FileViewEntry& entry : entries) widestName_.note(entry.texts[NameColumn], listView_->font());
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

void FileView::removeRows(const std::vector<std::string>& names) { model_->removeNamed(names); }

void FileView::sortRows(std::int32_t column, bool descending) {
  const Qt::SortOrder order = descending ? Qt::DescendingOrder : Qt::AscendingOrder;
  model_->sort(column, order);
  detailsView_->header()->setSortIndicator(column, order);
}

void FileView::clearRows() {
  model_->clear();
  widestName_.clear();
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
  noteNameWidths(entries);
  model_->insertAtTop(std::move(entries), true);
  newFolderItem_ = model_->index(0, NameColumn);
  confirmedName_.reset();
  currentView()->scrollToTop();
  currentView()->edit(newFolderItem_);
}

void FileView::startRenaming(const std::string& name) {
  if (namingNewFolder() || renamingItem_.isValid()) return;
  for (int row = 0; row < model_->rowCount(); ++row) {
    if (model_->nameAt(row) != name) continue;
    renamingItem_ = model_->index(row, NameColumn);
    renamingName_ = name;
    confirmedName_.reset();
    model_->setRenamingRow(renamingItem_);
    // Once the rows that came meanwhile are laid out, or the editor would
    // lose its place and with it the focus.
    QTimer::singleShot(0, this, [this] {
      if (!renamingItem_.isValid()) return;
      currentView()->scrollTo(renamingItem_);
      currentView()->edit(renamingItem_);
    });
    return;
  }
}

void FileView::endNaming() {
  const std::optional<QString> name = std::exchange(confirmedName_, std::nullopt);
  if (renamingItem_.isValid() || !renamingName_.empty()) {
    const QString shown = renamingItem_.data(Qt::EditRole).toString();
    const std::string oldName = std::exchange(renamingName_, {});
    renamingItem_ = QPersistentModelIndex();
    model_->setRenamingRow({});
    if (name && *name != shown) emit renameConfirmed(oldName, *name);
    return;
  }
  if (newFolderItem_.isValid()) model_->removeAt(newFolderItem_.row());
  newFolderItem_ = QPersistentModelIndex();
  if (name) emit newFolderNamed(*name);
}

void FileView::setNameFilter(const QString& text) {
  nameFilter_ = text;
  applyNameFilter();
}

bool FileView::rowShown(int row) const {
  return nameFilter_.isEmpty() ||
         model_->index(row, NameColumn).data().toString().contains(nameFilter_, Qt::CaseInsensitive);
}

void FileView::selectRow(const std::string& name) {
  for (int row = 0; row < model_->rowCount(); ++row) {
    if (model_->nameAt(row) != name) continue;
    listView_->selectionModel()->setCurrentIndex(model_->index(row, NameColumn),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return;
  }
}

void FileView::selectFirstShownRow() {
  for (int row = 0; row < model_->rowCount(); ++row) {
    if (!rowShown(row)) continue;
    listView_->selectionModel()->setCurrentIndex(model_->index(row, NameColumn),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return;
  }
}

void FileView::applyNameFilter() {
  QItemSelectionModel* selection = listView_->selectionModel();
  for (int row = 0; row < model_->rowCount(); ++row) {
    const bool hidden = !rowShown(row);
    listView_->setRowHidden(row, hidden);
    detailsView_->setRowHidden(row, {}, hidden);
    if (hidden && selection->isRowSelected(row))
      selection->select(model_->index(row, NameColumn), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
  }
}

}  // namespace morva
