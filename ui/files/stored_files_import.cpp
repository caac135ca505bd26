// "Import stored files...": the chosen files are copied into the folder shown
// as they are stored, the way a copy drop takes them, for desktops that
// cannot drag with the right button or Shift.

#include <QDir>
#include <QFileDialog>
#include <QMimeData>
#include <filesystem>

#include "services/drop_hand_off.h"
#include "services/service_context.h"
#include "ui/dragdrop/dropped_files.h"
#include "ui/window/velt_dlg.h"

namespace morva {

void VeltDlg::ImportStoredFiles() {
  QFileDialog dialog(this, "Import stored files");
  dialog.setObjectName("importStoredFilesDialog");
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // Stored files come from elsewhere, never from the folder shown.
  dialog.setDirectory(QDir::homePath());
  if (dialog.exec() != QDialog::Accepted) return;
  // Read as a drop's file list, so that the names are taken as a drop takes them.
  QMimeData chosen;
  chosen.setUrls(dialog.selectedUrls());
  if (auto files = dropped_files(chosen); !files.empty())
    context_.dropHandOff.hand_off(DropKind::Copy, std::move(files), std::filesystem::current_path().string());
}

}  // namespace morva
