// "Import stored files...": the chosen files are copied into the folder shown
// as they are stored, the way a copy drop takes them, for desktops that
// cannot drag with the right button or Shift.

#include <filesystem>

#include "services/drop_hand_off.h"
#include "services/service_context.h"
#include "ui/files/chosen_files.h"
#include "ui/window/velt_dlg.h"

namespace morva {

void VeltDlg::ImportStoredFiles() {
  if (auto files = choose_files(this, {"Import stored files", "importStoredFilesDialog", {}, false}); !files.empty())
    context_.dropHandOff.hand_off(DropKind::Copy, std::move(files), std::filesystem::current_path().string());
}

}  // namespace morva
