// The main window's side of bindings: the binding dialog with the check of
// its PIN against the folder's files, and the offer to bind when something
// was refused for want of a binding.

#include <fmt/format.h>

#include <QMessageBox>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "services/binding_not_made.h"
#include "services/bindings.h"
#include "services/folder_key_check.h"
#include "services/service_context.h"
#include "services/service_log.h"
#include "services/utc_text.h"
#include "ui/dialogs/velt_bind_dlg.h"
#include "ui/files/drive_file_opening.h"
#include "ui/views/keypic_view.h"
#include "ui/window/after_binding.h"
#include "ui/window/binding_check.h"
#include "ui/window/binding_offer.h"
#include "ui/window/binding_request.h"
#include "ui/window/fitting_settings_offer.h"
#include "ui/window/product_name.h"
#include "ui/window/reporting_failures.h"
#include "ui/window/velt_dlg.h"

namespace morva {

bool VeltDlg::ShowBindingDialog(const std::string& keypicName) {
  bool requested = false;
  reporting_failures(
      [&] { requested = ShowBindingDialog(keypicName, std::filesystem::current_path().string()); });
  return requested;
}

bool VeltDlg::ShowBindingDialog(const std::string& keypicName, const std::string& folder) {
  bool requested = false;
  reporting_failures([&] {
    // With no file to check it against, a mistyped PIN would go unnoticed.
    const PinEntry entry = smallest_encrypted_file(folder) ? PinEntry::Once : PinEntry::Twice;
    for (;;) {
      veltBindDlg dialog(this, context_, *keypicView_, keypicName, entry);
      if (dialog.exec() != QDialog::Accepted) return;
      if (const std::optional<std::string> refusal = pin_refusal(dialog.pinText.view())) {
        publish_log(*refusal);
        // Said where the user looks, and the dialog comes back for another
        // PIN.
        QMessageBox::warning(this, ProductName, PinRule);
        continue;
      }
      // Bindings that end during the check below take this one with them.
      const std::uint64_t endsBefore = context_.bindingEnds;
      const std::int64_t expirySeconds = binding_expiry(ticks_since_1970(context_.clock()), dialog.durationChoice);
      // The check harvests under the binding's own expiry, so that the bind
      // worker finds the keys kept.
      const BindingLookup candidate{expiry_ticks(expirySeconds), dialog.pinText, keypicName, folder, true};
      switch (confirm_binding(this, context_, candidate)) {
        case BindingAnswer::Bind:
          if (context_.bindingEnds != endsBefore) {
            log_binding_not_made(keypicName);
          } else {
            publish_binding(folder, keypicName, dialog.pinText.view(), expirySeconds);
            requested = true;
          }
          return;
        case BindingAnswer::GiveUp: return;
        case BindingAnswer::GoBack: break;
      }
    }
  });
  return requested;
}

void VeltDlg::OpenDriveFile(const std::filesystem::path& file) {
  switch (open_drive_file(context_, file, this)) {
    case DecryptFailure::NoBinding:
      OfferBinding(fmt::format("{} was not opened", file.filename().string()), [this, file] { OpenDriveFile(file); });
      break;
    case DecryptFailure::KeysDoNotFit:
      if (offer_fitting_settings(this, context_, file.string())) open_drive_file(context_, file, this);
      break;
    default: break;
  }
}

void VeltDlg::OfferBinding(const std::string& refusal, std::function<void()> goOn) {
  reporting_failures([&] {
    const std::string folder = std::filesystem::current_path().string();
    if (const std::optional<std::string> keypic =
            ask_keypic_to_bind(this, refusal, keypicView_->names(), keypicView_->firstSelectedName());
        keypic && ShowBindingDialog(*keypic) && goOn)
      after_binding(this, context_, folder, std::move(goOn));
  });
}

}  // namespace morva
