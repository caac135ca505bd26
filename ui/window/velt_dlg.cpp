#include "ui/window/velt_dlg.h"

#include <fmt/format.h>

#include <QApplication>
#include <QBoxLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <exception>
#include <stdexcept>
#include <system_error>

#include "bus/queue.h"
#include "services/service_context.h"
#include "services/service_log.h"
#include "ui/dialogs/dialog_units.h"
#include "ui/files/drive_paths.h"
#include "ui/files/text_locale.h"
#include "ui/menus/menu_bar.h"
#include "ui/views/desktop_icons.h"
#include "ui/views/file_view.h"
#include "ui/views/file_view_model.h"
#include "ui/views/file_view_order.h"
#include "ui/views/folder_tree.h"
#include "ui/views/keypic_view.h"
#include "ui/window/app_icon.h"
#include "ui/window/binding_end_notice.h"
#include "ui/window/binding_request.h"
#include "ui/window/closing_question.h"
#include "ui/window/file_filter_box.h"
#include "ui/window/log_pane.h"
#include "ui/window/message_bar.h"
#include "ui/window/reporting_failures.h"
#include "ui/window/window_layout_settings.h"
#include "ui/window/window_panes.h"
#include "ui/window/work_status_line.h"

namespace morva {

namespace {

// The status of a path; a missing path is no error.
std::filesystem::file_status examine(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (error && status.type() != std::filesystem::file_type::not_found)
    throw std::filesystem::filesystem_error("status", path, error);
  return status;
}

// Whether the path's parent folder is the current directory; a folder that
// cannot be examined is not.
bool in_current_directory(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::path current = std::filesystem::current_path(error);
  return !error && std::filesystem::equivalent(path.parent_path(), current, error) && !error;
}

}  // namespace

VeltDlg::VeltDlg(ServiceContext& context, QWidget* parent) : QDialog(parent), context_(context) {
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  setWindowIcon(app_icon());
  setFont(dialog_font());
  const DialogUnits units(font());
  folderIcon = folder_icon(*style());
  driveIcon = themed_icon({"drive-harddisk"}, style()->standardIcon(QStyle::SP_DriveHDIcon));

  keypicView_ = new KeypicView(this);
  fileView_ = new FileView(this);
  logPane_ = new LogPane(this);
  messageBar_ = new MessageBar(this);
  folderTree_ = new FolderTree(this, driveIcon);
  statusLine_ = new WorkStatusLine(context_, this);
  auto* ok = new QPushButton("OK", this);
  auto* cancel = new QPushButton("Cancel", this);
  // Enter opens rows; OK and Cancel close the window only when clicked.
  for (QPushButton* button : {ok, cancel}) button->setAutoDefault(false);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  LayOut(units, ok, cancel);
  // The panes in their order on screen, then the buttons.
  const std::array<QWidget*, 8> tabOrder{
      folderTree_, keypicView_, fileFilter_, fileView_->itemViews()[0], fileView_->itemViews()[1],
      logPane_,    ok,          cancel};
  for (std::size_t index = 1; index < tabOrder.size(); ++index) setTabOrder(tabOrder[index - 1], tabOrder[index]);
  fileView_->currentView()->setFocus();

  connect(folderTree_, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current) { OnTvnSelchangedFolderTree(current); });
  connect(fileView_, &FileView::openRequested, this, [this] { OnNMDblclkFileView(); });
  connect(fileView_, &FileView::columnClicked, this, [this](std::int32_t column) { OnLvnColumnclickFileView(column); });
  connect(fileView_, &FileView::newFolderNamed, this, [this](const QString& name) { OnFolderNamed(name); });
  connect(fileView_, &FileView::renameConfirmed, this,
          [this](const std::string& name, const QString& newName) { OnRenameConfirmed(name, newName); });
  connect(keypicView_, &QListWidget::itemDoubleClicked, this, [this] { OnNMDblclkKeypicView(); });
  // Mouse filters run newest first: the menu requests see each move
  // before the drag gesture keeps it from the view, so a drag cancels a
  // menu that waits for the right button's release.
  ConnectDragAndDrop();
  ConnectContextMenus();
  ConnectBindingEnd();
  layout()->setMenuBar(main_menu_bar(*this));
}

void VeltDlg::LayOut(const DialogUnits& units, QPushButton* ok, QPushButton* cancel) {
  // The panes start at the places of the window's first size. As the
  // window grows or shrinks, the file view takes the difference and the
  // other panes keep their size; splitters between the panes move them.
  const auto splitter = [this](Qt::Orientation orientation, const char* name, QWidget* first, QWidget* second,
                               const std::array<int, 2>& sizes, int growing) {
    auto* parts = new QSplitter(orientation, this);
    parts->setObjectName(name);
    parts->setChildrenCollapsible(false);
    parts->addWidget(first);
    parts->addWidget(second);
    parts->setStretchFactor(growing, 1);
    parts->setStretchFactor(1 - growing, 0);
    parts->setSizes({sizes[0], sizes[1]});
    return parts;
  };
  const WindowPanes panes = title_panes(this, *folderTree_, *keypicView_, *fileView_, *logPane_);
  fileFilter_ = add_file_filter_box(*panes.files, *fileView_);
  splitters_[0] = splitter(Qt::Vertical, "viewSplitter", panes.keypics, panes.files, {units.y(120), units.y(200)}, 1);
  splitters_[1] = splitter(Qt::Horizontal, "treeSplitter", panes.tree, splitters_[0], {units.x(112), units.x(626)}, 1);
  splitters_[2] = splitter(Qt::Vertical, "logSplitter", splitters_[1], panes.log, {units.y(328), units.y(80)}, 0);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(statusLine_, 1);
  for (QPushButton* button : {ok, cancel}) {
    button->setMinimumWidth(units.x(50));
    bottom->addWidget(button);
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(units.x(7), units.y(7), units.x(7), units.y(7));
  layout->addWidget(messageBar_);
  layout->addWidget(splitters_[2], 1);
  layout->addLayout(bottom);
  resize(units.x(760), units.y(451));
  restore_window_layout(*this, splitters_);
}

void VeltDlg::done(int result) {
  if (askBeforeClosing_ && !closing_confirmed(this, context_)) return;
  save_window_layout(*this, splitters_);
  QDialog::done(result);
}

void VeltDlg::closeWithoutAsking() {
  askBeforeClosing_ = false;
  // Each dialog's own loop ends once control is back in it; a window that
  // will not close ends the search.
  for (QWidget* modal = QApplication::activeModalWidget(); modal && modal != this;) {
    if (auto* dialog = qobject_cast<QDialog*>(modal))
      dialog->reject();
    else
      modal->close();
    QWidget* next = QApplication::activeModalWidget();
    if (next == modal) break;
    modal = next;
  }
  done(QDialog::Rejected);
}

VeltDlg::~VeltDlg() {
  // Closing the window while a new folder is being named commits the name
  // as the editor loses the focus. That must not ask for the folder, nor
  // reach this window once it is half gone.
  fileView_->disconnect(this);
}

void VeltDlg::OnInitDialog(const std::filesystem::path& folder) {
  // A diagnostic for those who trace the program, not for the user.
  if (context_.verboseLogging) publish_log(text_locale().report());
  SetDriveCaption(relative_to_home(folder, context_.homePath));
  rms::publish("FolderOpen", folder.string());
}

void VeltDlg::SetDriveCaption(const std::filesystem::path& relativeFolder) {
  setWindowTitle(QString::fromStdString(fmt::format("MORVA\u2122 Drive: [{}]", relativeFolder.string())));
}

TreeItem VeltDlg::EnsureRelativeTreeItem(const std::filesystem::path& relativeFolder, bool shown) {
  const TreeItem item = folderTree_->ensureItem(relativeFolder);
  // The folder just opened, however it was opened, becomes the tree's
  // current item, so that a click on another item opens that one. While the
  // user moves through the tree itself, its current item is theirs.
  if (shown && !folderTree_->hasFocus()) folderTree_->showAsCurrent(item);
  return item;
}

TreeItem VeltDlg::FindTreeItem(const std::filesystem::path& folder) {
  return folderTree_->findItem(relative_to_home(folder, context_.homePath));
}

void VeltDlg::DeleteTreeItem(TreeItem item) { folderTree_->deleteItem(item); }

std::int32_t VeltDlg::InsertFileItem(const FileRow& row) {
  std::vector<FileViewEntry> entries;
  entries.push_back(file_view_entry(row));
  InsertFileItems(std::move(entries));
  return 0;
}

void VeltDlg::InsertFileItems(std::vector<FileViewEntry> entries) {
  for (FileViewEntry& entry : entries)
    entry.icon =
        entry.row.isFolder ? folderIcon : fileTypeIcons.icon(entry.row.iconName, entry.row.genericIconName, *style());
  fileView_->insertRows(std::move(entries));
}

void VeltDlg::RemoveFileItem(const std::filesystem::path& entry) {
  if (in_current_directory(entry)) fileView_->removeRow(entry.filename().string());
}

void VeltDlg::RemoveFileItems(const std::vector<std::filesystem::path>& entries) {
  std::vector<std::string> names;
  for (const std::filesystem::path& entry : entries)
    if (in_current_directory(entry)) names.push_back(entry.filename().string());
  fileView_->removeRows(names);
}

void VeltDlg::SortFileView(std::int32_t column, bool descending) {
  if (column < 0 || column >= FileViewColumnCount)
    throw std::out_of_range(fmt::format("the file view has no column {}", column));
  fileView_->sortRows(column, descending);
}

SortState VeltDlg::GetSortState() const { return SortState{sortColumn, sortDescending[sortColumn] != 0}; }

void VeltDlg::SetFileViewRedraw(bool on) { fileView_->setRedraw(on); }

void VeltDlg::ClearFileView() { fileView_->clearRows(); }

void VeltDlg::ClearKeypicView() { keypicView_->clear(); }

std::int64_t VeltDlg::AddKeypicIcon(const QImage& thumbnail, const std::filesystem::path& keypic, bool addRow) {
  const std::int64_t index = keypicView_->addImage(thumbnail);
  if (addRow) keypicView_->insertKeypic(keypic.filename().string(), index);
  return index;
}

std::int32_t VeltDlg::InsertKeypicItem(const std::filesystem::path& keypic, std::int64_t imageIndex) {
  return keypicView_->insertKeypic(keypic.filename().string(), imageIndex);
}

void VeltDlg::RemoveKeypicItem(const std::filesystem::path& keypic) {
  // The keypic lies in its folder's ".keypics".
  if (in_current_directory(keypic.parent_path())) keypicView_->removeKeypic(keypic.filename().string());
}

void VeltDlg::AppendLogLine(const std::string& line) { logPane_->appendLine(line); }

void VeltDlg::OnTvnSelchangedFolderTree(QTreeWidgetItem* item) {
  if (!item) return;
  reporting_failures([&] {
    const std::filesystem::path relative = folderTree_->relativePath(item);
    const std::filesystem::path folder = relative.empty() ? context_.homePath : context_.homePath / relative;
    if (!std::filesystem::is_directory(examine(folder))) return;
    publish_log(fmt::format("OPENing {}", relative.string()));
    SetDriveCaption(relative);
    rms::publish("FolderOpen", folder.string());
  });
}

void VeltDlg::OnNMDblclkFileView() {
  if (const std::optional<std::string> name = fileView_->firstSelectedName()) OpenItem(*name);
}

void VeltDlg::OpenItem(const std::string& name) {
  reporting_failures([&] {
    const std::filesystem::path current = std::filesystem::current_path();
    const std::filesystem::path entry = current / name;
    if (!std::filesystem::is_directory(examine(entry))) {
      OpenDriveFile(entry);
      return;
    }
    const std::filesystem::path relative = relative_to_home(entry, context_.homePath);
    publish_log(fmt::format("OPENing {}, rel={}, cwd={}", entry.string(), relative.string(), current.string()));
    SetDriveCaption(relative);
    rms::publish("FolderOpen", entry.string());
  });
}

void VeltDlg::OnLvnColumnclickFileView(std::int32_t column) {
  if (column == sortColumn)
    sortDescending[column] = !sortDescending[column];
  else
    sortColumn = column;
  SortFileView(sortColumn, sortDescending[sortColumn] != 0);
}

void VeltDlg::OnNMDblclkKeypicView() {
  if (const std::optional<std::string> name = keypicView_->firstSelectedName()) ShowBindingDialog(*name);
}

void VeltDlg::StartNewFolderNaming() { fileView_->startNewFolderNaming(folderIcon); }

void VeltDlg::OnFolderNamed(const QString& name) {
  reporting_failures([&] {
    const std::string current = std::filesystem::current_path().string();
    const std::string folder = name.toStdString();
    rms::publish_group({rms::Event("FolderNew1", current), rms::Event("FolderNew2", folder)});
  });
}

void VeltDlg::SetViewMode(std::int32_t mode) { fileView_->setMode(mode); }

}  // namespace morva
