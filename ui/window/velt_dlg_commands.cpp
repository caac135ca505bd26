// The main window's commands of its menu bar that the context menus do not
// carry: files and keypics chosen in a picker, binding and ending a binding
// of the folder shown, rename, and the commands that act on what has the
// focus.

#include <fmt/format.h>

#include <QLineEdit>
#include <QMessageBox>
#include <filesystem>
#include <stdexcept>

#include "services/bindings.h"
#include "services/service_context.h"
#include "services/service_log.h"
#include "ui/dragdrop/velt_drop_target.h"
#include "ui/files/chosen_files.h"
#include "ui/files/drive_paths.h"
#include "ui/files/entry_renaming.h"
#include "ui/menus/context_menus.h"
#include "ui/views/file_row.h"
#include "ui/views/file_view.h"
#include "ui/views/folder_tree.h"
#include "ui/views/keypic_view.h"
#include "ui/window/binding_offer.h"
#include "ui/window/file_filter_box.h"
#include "ui/window/product_name.h"
#include "ui/window/reporting_failures.h"
#include "ui/window/velt_dlg.h"

namespace morva {

namespace fs = std::filesystem;

// Menu-bar commands that hand their work to the views, drop targets, binding dialog and
// context-menu handler the window already has. Files picked here go into the same drop targets a
// drag would reach, so picked and dropped files take one path. The binding commands act on the
// process's current directory as the folder shown. Delete and Properties choose a context-menu
// command by which view holds the focus and whether it has a selection, then go through
// OnMenuCommand as a right-click would.
void VeltDlg::AddKeypics() {
  // Only these picture extensions are offered; an empty choice, as from a cancelled picker, leaves
  // the drop target untouched.
  const FilePicker picker{"Add keypic", "addKeypicDialog", {"Pictures (*.jpg *.jpeg *.png *.ppm)"}, true};
  if (const std::vector<fs::path> files = choose_files(this, picker); !files.empty())
    keypicDropTarget->takeFiles(files);
}

// The chosen files reach the file view's drop target as dropped files would, so encryption, and
// any offer to bind, follow the drop's path.
void VeltDlg::EncryptFiles() {
  if (const std::vector<fs::path> files = choose_files(this, {"Encrypt files", "encryptFilesDialog", {}, false});
      !files.empty())
    fileDropTarget->takeFiles(files);
}

void VeltDlg::BindKeypic() {
  const std::vector<std::string> keypics = keypicView_->names();
  // With no keypic there is nothing to bind, so the user is told how to add one instead of being
  // shown an empty chooser.
  if (keypics.empty()) {
    QMessageBox::information(this, ProductName,
                             "This folder has no keypic yet: drop a photo onto the keypic view or use File > Add "
                             "keypic\u2026 first.");
    return;
  }
  // The chooser starts on the first selected keypic; when it returns no name, no binding dialog is
  // shown.
  if (const std::optional<std::string> keypic = choose_keypic(this, keypics, keypicView_->firstSelectedName()))
    ShowBindingDialog(*keypic);
}

void VeltDlg::EndBinding() {
  reporting_failures([&] {
    // end_binding returns false when no binding governs the current folder, and that case gets a
    // message box; anything thrown is left to reporting_failures.
    if (!end_binding(context_, fs::current_path().string()))
      QMessageBox::information(this, ProductName, "No binding governs this folder.");
  });
}

void VeltDlg::ExploreKeypic() {
  const std::vector<std::string> keypics = keypicView_->names();
  // Unlike BindKeypic, an empty list gets no hint here and goes to the chooser as it is.
  if (const std::optional<std::string> keypic = choose_keypic(this, keypics, keypicView_->firstSelectedName()))
    ShowEntropyExplorer(*keypic);
}

void VeltDlg::RenameSelected() {
  const std::vector<std::string> names = fileView_->selectedNames();
  // Renaming starts only when exactly one row is selected; none or several do nothing.
  if (names.size() == 1) fileView_->startRenaming(names.front());
}

void VeltDlg::OnRenameConfirmed(const std::string& name, const QString& newName) {
  reporting_failures([&] {
    const fs::path folder = fs::current_path();
    const std::string wanted = newName.toStdString();
    // Read before the rename, because afterwards the old path no longer exists.
    const bool isFolder = fs::is_directory(folder / name);
    try {
      // A refusal comes as invalid_argument: it is logged and shown, and the views stay as they
      // were. Other exceptions go on to reporting_failures.
      rename_entry(folder, name, wanted);
    } catch (const std::invalid_argument& refusal) {
      publish_log(fmt::format("ERROR: {} was not renamed: {}", name, refusal.what()));
      QMessageBox::warning(this, ProductName,
                           QString::fromStdString(fmt::format("{} was not renamed: {}.", name, refusal.what())));
      return;
    }
    publish_log(fmt::format("Renamed {} to {}", name, wanted));
    // The rows and the tree follow at once, ahead of the folder's watch.
    if (isFolder) {
      // For a folder, the old tree item is deleted when one is found, and an item for the new name
      // is ensured from its path relative to home.
      if (const TreeItem item = FindTreeItem(folder / name); item != TreeItem::None) DeleteTreeItem(item);
      EnsureRelativeTreeItem(relative_to_home(folder / wanted, context_.homePath), false);
    }
    fileView_->removeRow(name);
    // The old row is replaced by one described from the new path, then the view is sorted again by
    // its current column and direction and the renamed row selected.
    InsertFileItem(describe_entry(folder / wanted, isFolder));
    SortFileView(sortColumn, sortDescending[sortColumn] != 0);
    fileView_->selectRow(wanted);
  });
}

void VeltDlg::DeleteSelected() {
  const QWidget* focus = focusWidget();
  // A delete is issued only for the view that holds the focus, and only when that view has a
  // selection; any other focus does nothing.
  if (focus == keypicView_ && !keypicView_->selectedNames().empty())
    OnMenuCommand(MenuPlace::KeypicRow, keypic_row::Delete);
  if (focus && fileView_->isAncestorOf(focus) && !fileView_->selectedNames().empty())
    OnMenuCommand(MenuPlace::FileRow, file_row::Delete);
}

void VeltDlg::ShowSelectedProperties() {
  // The keypic view is chosen only when it holds the focus itself; any other focus falls to the
  // file view, which shows its area's properties when nothing is selected.
  if (focusWidget() == keypicView_) {
    if (keypicView_->selectedNames().empty())
      OnMenuCommand(MenuPlace::KeypicArea, keypic_area::Properties);
    else
      OnMenuCommand(MenuPlace::KeypicRow, keypic_row::Properties);
  } else if (fileView_->selectedNames().empty()) {
    OnMenuCommand(MenuPlace::FileArea, file_area::Properties);
  } else {
    OnMenuCommand(MenuPlace::FileRow, file_row::Properties);
  }
}

void VeltDlg::ShowFileFilter() { open_file_filter_box(*fileFilter_); }

}  // namespace morva
