// The main window's context menus: which menu a request gets, and what each
// command does.

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <QAbstractItemView>
#include <QMessageBox>
#include <algorithm>
#include <optional>
#include <system_error>
#include <vector>

#include "bus/queue.h"
#include "services/service_context.h"
#include "services/settings.h"
#include "ui/dialogs/velt_properties2_dlg.h"
#include "ui/dialogs/velt_properties_dlg.h"
#include "ui/files/drive_paths.h"
#include "ui/menus/context_menu_requests.h"
#include "ui/menus/context_menus.h"
#include "ui/views/file_view.h"
#include "ui/views/file_view_model.h"
#include "ui/views/folder_tree.h"
#include "ui/views/keypic_view.h"
#include "ui/window/kept_settings.h"
#include "ui/window/log_pane.h"
#include "ui/window/product_name.h"
#include "ui/window/reporting_failures.h"
#include "ui/window/velt_dlg.h"
#include "ui/window/verbose_logging_choice.h"

namespace morva {

namespace {

namespace fs = std::filesystem;

// Asks before something that cannot be undone; only OK goes on, and Enter
// alone does not: Cancel is the default.
bool confirmed(QWidget* parent, const std::string& question) {
  QMessageBox box(QMessageBox::Warning, ProductName, QString::fromStdString(question),
                  QMessageBox::Ok | QMessageBox::Cancel, parent);
  box.setDefaultButton(QMessageBox::Cancel);
  // Escape or closing the box gives a result other than Ok, so it counts as a refusal just as
  // Cancel does.
  return box.exec() == QMessageBox::Ok;
}

// Each name goes on a line of its own: "keypic(s)" with names a and b gives "The following
// keypic(s) will be permanently deleted:\na\nb\n\n…".
std::string deletion_question(const char* what, const std::vector<std::string>& names) {
  return fmt::format(
      "The following {} will be permanently deleted:\n{}\n\nThis cannot be undone. Do you wish to "
      "continue?",
      what, fmt::join(names, "\n"));
}

// One event per entry, in row order: each is a request of its own.
void publish_each(std::string_view tag, const fs::path& folder, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    // The entry is the full path, so folder /d and name a.txt publish "/d/a.txt"; each publish
    // goes through reporting_failures_of with its own entry.
    const std::string entry = (folder / name).string();
    reporting_failures_of(entry, [&] { rms::publish(tag, entry); });
  }
}

// The keypics of the folder shown lie in its ".keypics" subfolder, so this follows the current
// directory as folders are opened.
fs::path keypic_folder() { return fs::current_path() / ".keypics"; }

// Whether the folder shown lies below the home folder; one that cannot be
// compared with it does too, so that the way up stays open.
bool below_home(const fs::path& home) {
  std::error_code error;
  // The one error_code serves both calls. When current_path fails, the short-circuit skips
  // equivalent and the error alone gives true.
  const fs::path current = fs::current_path(error);
  // When equivalent fails, it returns false with the error set, and !false also gives true. So
  // only a successful comparison that finds the same folder gives false.
  return error || !fs::equivalent(current, home, error);
}

}  // namespace

void VeltDlg::ConnectContextMenus() {
  // Each view gets its own callback that carries the view, so OnContextMenu learns which window
  // the request came from.
  const auto requestsOf = [this](QWidget* window) {
    return [this, window](const QPoint& screenPoint) { OnContextMenu(window, screenPoint); };
  };
  route_context_menu_requests(*keypicView_, requestsOf(keypicView_));
  // The file view has two item views, and both get the same menus.
  for (QAbstractItemView* view : fileView_->itemViews()) route_context_menu_requests(*view, requestsOf(view));
  // The folder tree and the log pane have no menu, not even the one that
  // Qt gives a text box.
  folderTree_->setContextMenuPolicy(Qt::PreventContextMenu);
  logPane_->setContextMenuPolicy(Qt::PreventContextMenu);
}

void VeltDlg::OnContextMenu(QWidget* window, const QPoint& screenPoint) {
  const std::array<QAbstractItemView*, 2> fileViews = fileView_->itemViews();
  const bool inKeypics = window == keypicView_;
  const bool inFiles = std::find(fileViews.begin(), fileViews.end(), window) != fileViews.end();
  // A request from any other window gets no menu.
  if (!inKeypics && !inFiles) return;
  // The cast holds because both the keypic view and the file view's item views are item views, as
  // the checks above prove.
  auto* view = static_cast<QAbstractItemView*>(window);
  // indexAt takes viewport coordinates, so the screen point is mapped into the viewport first; a
  // point past the last row counts as the empty area.
  const bool onRow = view->indexAt(view->viewport()->mapFromGlobal(screenPoint)).isValid();
  const MenuPlace place = inKeypics ? (onRow ? MenuPlace::KeypicRow : MenuPlace::KeypicArea)
                                    : (onRow ? MenuPlace::FileRow : MenuPlace::FileArea);
  std::unique_ptr<QMenu> menu = BuildContextMenu(place, view);
  if (!menu) return;
  // menu_command turns the chosen action into its number, with 0 for a dismissed menu.
  const int command = menu_command(menu->exec(screenPoint));
  // The menu is destroyed before the command runs, so dialogs that the command opens do not appear
  // while it still exists.
  menu.reset();
  OnMenuCommand(place, command);
}

std::unique_ptr<QMenu> VeltDlg::BuildContextMenu(MenuPlace place, QWidget* owner) {
  // Ending the bindings is at hand where they are made.
  const auto withEndAllBindings = [this](std::unique_ptr<QMenu> menu) {
    menu->addSeparator();
    menu->addAction(endAllBindingsAction);
    return menu;
  };
  switch (place) {
    case MenuPlace::KeypicArea:
      // The area menu's commands depend on the clipboard's size and on whether the view holds any
      // keypics.
      return withEndAllBindings(keypic_area_menu(owner, keypic_clipboard_size(context_), keypicView_->count() > 0));
    case MenuPlace::KeypicRow:
      return withEndAllBindings(keypic_row_menu(owner, keypicView_->selectedNames().size()));
    case MenuPlace::FileArea: return file_area_menu(owner, fileAreaState());
    case MenuPlace::FileRow: {
      // The row under a click is selected before the request comes; none
      // selected means the request came some other way.
      const std::size_t selected = fileView_->selectedNames().size();
      return selected == 0 ? nullptr : file_row_menu(owner, selected);
    }
  }
  // This is reached only by a place value outside the enum.
  return nullptr;
}

FileAreaState VeltDlg::fileAreaState() const {
  return FileAreaState{fileView_->mode(),
                       sortColumn,
                       sortDescending[sortColumn] != 0,
                       context_.encryption,
                       context_.harvestMode,
                       keyPoolSize,
                       context_.verboseLogging,
                       below_home(context_.homePath),
                       fileView_->model().rowCount() > 0};
}

void VeltDlg::OnMenuCommand(MenuPlace place, int command) {
  // 0 means the menu was dismissed.
  if (command == 0) return;
  // One wrapper covers every command, so a throw from any handler ends up in reporting_failures.
  reporting_failures([&] {
    switch (place) {
      case MenuPlace::KeypicArea: OnKeypicAreaCommand(command); break;
      case MenuPlace::KeypicRow: OnKeypicRowCommand(command); break;
      case MenuPlace::FileArea: OnFileAreaCommand(command); break;
      case MenuPlace::FileRow: OnFileRowCommand(command); break;
    }
  });
}

void VeltDlg::OnKeypicAreaCommand(int command) {
  switch (command) {
    // The paste goes into the folder shown.
    case keypic_area::PasteFromClipboard: rms::publish("KeyPicClipboardPaste", fs::current_path().string()); break;
    case keypic_area::ClearClipboard: rms::publish("KeyPicClipboardClear"); break;
    case keypic_area::Properties:
      if (const std::vector<std::string> names = keypicView_->names(); !names.empty())
        VeltProperties2Dlg(this, names, PropertiesKind::KeypicView).exec();
      break;
  }
}

void VeltDlg::OnKeypicRowCommand(int command) {
  const std::vector<std::string> names = keypicView_->selectedNames();
  switch (command) {
    case keypic_row::Pin:
      // With several keypics selected, only the first is bound.
      if (!names.empty()) ShowBindingDialog(names.front());
      break;
    case keypic_row::EntropyExplorer:
      if (!names.empty()) ShowEntropyExplorer(names.front());
      break;
    // The entries are full paths under the shown folder's ".keypics".
    case keypic_row::AddToClipboard: publish_each("KeyPicClipboardCopy", keypic_folder(), names); break;
    case keypic_row::Delete:
      if (confirmed(this, deletion_question("keypic(s)", names))) publish_each("KeyPicDelete", keypic_folder(), names);
      break;
    case keypic_row::Properties:
      // Without a selected keypic there is nothing to show.
      if (names.size() == 1)
        VeltPropertiesDlg(this, names.front(), PropertiesKind::KeypicView).exec();
      else if (names.size() > 1)
        VeltProperties2Dlg(this, names, PropertiesKind::KeypicView).exec();
      break;
  }
}

void VeltDlg::OnFileAreaCommand(int command) {
  using namespace file_area;
  // Each range is half-open: inRun(SortByName, 4) accepts SortByName through SortByName + 3.
  const auto inRun = [command](int first, int count) { return command >= first && command < first + count; };
  const auto showFolder = [this](const fs::path& folder) {
    SetDriveCaption(relative_to_home(folder, context_.homePath));
    rms::publish("FolderOpen", folder.string());
  };
  if (inRun(ViewIcon, 3)) {
    // The first three commands give modes 0 to 2.
    SetViewMode(command - ViewIcon);
  } else if (inRun(SortByName, 4)) {
    // The column 0 to 3 indexes sortDescending, which has four entries; its remembered direction
    // is kept.
    sortColumn = command - SortByName;
    SortFileView(sortColumn, sortDescending[sortColumn] != 0);
  } else if (command == Ascending || command == Descending) {
    // Only the current column's direction changes.
    sortDescending[sortColumn] = command == Descending;
    SortFileView(sortColumn, sortDescending[sortColumn] != 0);
  } else if (command == Refresh) {
    // The folder shown is opened again.
    showFolder(fs::current_path());
  } else if (inRun(FirstEncryption, 3)) {
    context_.encryption = command - FirstEncryption;
    keep_settings(context_);
  } else if (inRun(FirstHarvestMode, 6)) {
    context_.harvestMode = command - FirstHarvestMode;
    keep_settings(context_);
  } else if (inRun(FirstKeyCount, 4)) {
    // FirstKeyCount gives 1024 keys, and FirstKeyCount + 3 gives 4096; AllKeys stores 0.
    keyPoolSize = 1024 * (command - FirstKeyCount + 1);
    keep_settings(context_);
  } else if (command == AllKeys) {
    keyPoolSize = 0;
    keep_settings(context_);
  } else if (command == VerboseLogging) {
    context_.verboseLogging = !context_.verboseLogging;
    // This choice is kept on its own, not through keep_settings.
    keep_verbose_logging(context_.verboseLogging);
  } else if (command == LeaveFolder) {
    // The way out of the drive is closed; the folder-open worker refuses
    // any other folder that it does not accept.
    if (below_home(context_.homePath)) showFolder(fs::current_path().parent_path());
  } else if (command == NewFolder) {
    StartNewFolderNaming();
  } else if (command == file_area::ImportStoredFiles) {
    ImportStoredFiles();
  } else if (command == Properties) {
    // Properties of the empty area cover every row, not the selection.
    if (const std::vector<std::string> names = fileView_->names(); !names.empty())
      VeltProperties2Dlg(this, names, PropertiesKind::FileView).exec();
  }
}

void VeltDlg::OnFileRowCommand(int command) {
  const std::vector<std::string> names = fileView_->selectedNames();
  switch (command) {
    case file_row::Open:
      // Only the first selected row is opened.
      if (!names.empty()) OpenItem(names.front());
      break;
    case file_row::Delete:
      if (confirmed(this, deletion_question("FILEs and/or FOLDERs", names)))
        publish_each("UnknownDelete", fs::current_path(), names);
      break;
    case file_row::Properties: {
      std::error_code error;
      // If is_directory fails, it gives false, so a single entry that cannot be examined gets the
      // one-file dialog. A single folder, like several rows, gets the multi-entry dialog.
      if (names.size() == 1 && !fs::is_directory(fs::current_path() / names.front(), error))
        VeltPropertiesDlg(this, names.front(), PropertiesKind::FileView).exec();
      else if (!names.empty())
        VeltProperties2Dlg(this, names, PropertiesKind::FileView).exec();
      break;
    }
  }
}

}  // namespace morva
