/*
 * Decides whether a binding may be made: confirm_binding runs check_folder_keys off the window's
 * thread through work_with_progress, then maps the FolderKeyFit it returns to a BindingAnswer,
 * asking the user through ask_to_use_settings or bind_anyway, or refusing through refuse_keypic.
 * Every path that does not answer Bind first calls forget_unmade_binding_keys for the candidate's
 * folder.
 */
#include "ui/window/binding_check.h"

#include <fmt/format.h>

#include <QMessageBox>
#include <QPushButton>
#include <filesystem>

#include "services/fitting_settings.h"
#include "services/folder_key_check.h"
#include "services/service_context.h"
#include "services/service_log.h"
#include "services/utc_text.h"
#include "ui/dragdrop/work_with_progress.h"
#include "ui/files/drive_paths.h"
#include "ui/window/binding_time_left.h"
#include "ui/window/fitting_settings_offer.h"
#include "ui/window/product_name.h"

namespace morva {

namespace {

const char* const DoesNotOpenText = "This PIN and keypic do not open the files already in this folder";

QString file_name(const std::string& file) {
  return QString::fromStdString(std::filesystem::path(file).filename().string());
}

// Go back is both the default and the escape button, so Enter or Esc never binds; only a click on
// Bind anyway returns true.
bool bind_anyway(QWidget* parent, const std::string& file) {
  QMessageBox warning(QMessageBox::Warning, ProductName, DoesNotOpenText, QMessageBox::NoButton, parent);
  warning.setInformativeText(QString("%1 does not decrypt with them, whatever the Expert settings. Files encrypted "
                                     "under this binding would need another PIN than those already here.")
                                 .arg(file_name(file)));
  QPushButton* back = warning.addButton("Go back", QMessageBox::RejectRole);
  QPushButton* anyway = warning.addButton("Bind anyway", QMessageBox::DestructiveRole);
  warning.setDefaultButton(back);
  warning.setEscapeButton(back);
  warning.exec();
  return warning.clickedButton() == anyway;
}

// What holds for the folder now that its new binding was refused: the
// earlier binding, which the user may have taken for replaced, or none.
std::string binding_still_held(ServiceContext& context, const std::string& folder) {
  // The message names the binding that still governs the folder, with its folder shown relative to
  // the home path and the time it has left.
  const BindingLookup held = find_binding(context, folder, true);
  if (!held.found) return "Nothing was bound: this folder still has no binding.";
  return fmt::format(
      "Nothing was bound: the earlier binding still holds. Files dropped here are encrypted with {} (bound to [{}]) "
      "for another {}.",
      held.keypic, relative_to_home(held.folder, context.homePath).string(),
      time_left_text(held.expiry, ticks_since_1970(context.clock())));
}

// No file could be encrypted or opened under such a binding: the box says
// why, and which binding holds instead.
void refuse_keypic(QWidget* parent, ServiceContext& context, const BindingLookup& candidate,
                   const FolderKeyCheck& check) {
  // A keypic too small gets a fixed reason that points to the Expert settings; a keypic too plain
  // gets the check's own problem text as the reason.
  const bool tooSmall = check.fit == FolderKeyFit::KeypicTooSmall;
  const std::string& keypic = candidate.keypic;
  publish_log(tooSmall ? fmt::format("ERROR: '{}' has {}", keypic, check.problem)
                       : fmt::format("ERROR: '{}' was not bound: {}", keypic, check.problem));
  const std::string text =
      tooSmall ? fmt::format("{} has {}.", keypic, check.problem) : fmt::format("{} cannot be bound.", keypic);
  const std::string reason = tooSmall ? "No file can be encrypted or opened with it under the current Expert "
                                        "settings. Choose a keypic with more pixels, or Expert > Keys To Harvest > "
                                        "ALL available."
                                      : check.problem;
  QMessageBox refusal(QMessageBox::Warning, ProductName, QString::fromStdString(text), QMessageBox::Ok, parent);
  refusal.setInformativeText(
      QString::fromStdString(fmt::format("{}\n\n{}", reason, binding_still_held(context, candidate.folder))));
  refusal.exec();
}

}  // namespace

BindingAnswer confirm_binding(QWidget* parent, ServiceContext& context, const BindingLookup& candidate) {
  FolderKeyCheck check;
  FileProgress progress;
  // Each call of the callback counts one finished step toward the total given here and returns
  // false once the user has canceled, which is how the check is told to stop.
  work_with_progress(parent, "Checking the PIN and keypic:", fitting_settings_tries() + 1, progress, [&] {
    check = check_folder_keys(context, candidate, [&progress] {
      ++progress.finished;
      return !progress.canceled.load();
    });
  });
  switch (check.fit) {
    case FolderKeyFit::NoEncryptedFile:
    // With no encrypted file there is nothing for the keys to fail on, so the binding is made at
    // once.
    case FolderKeyFit::Opens: return BindingAnswer::Bind;
    case FolderKeyFit::OpensWithOtherSettings:
      ask_to_use_settings(parent, context, check.file, check.settings,
                          "This PIN and keypic open the files already in this folder with these settings. Use them "
                          "from now on?");
      return BindingAnswer::Bind;
    case FolderKeyFit::KeypicTooSmall:
    case FolderKeyFit::KeypicTooPlain:
      forget_unmade_binding_keys(context, candidate.folder);
      refuse_keypic(parent, context, candidate, check);
      return BindingAnswer::GiveUp;
    // Only DoesNotOpen reaches the code below, so the cancel test applies to it alone.
    case FolderKeyFit::DoesNotOpen: break;
  }
  // A check cut short proves nothing: back to the dialog.
  if (progress.canceled) {
    forget_unmade_binding_keys(context, candidate.folder);
    return BindingAnswer::GoBack;
  }
  // The log gets the check's file path in full; the box shows only its last path component.
  publish_log(fmt::format("ERROR: {} ({})", DoesNotOpenText, check.file));
  if (bind_anyway(parent, check.file)) return BindingAnswer::Bind;
  forget_unmade_binding_keys(context, candidate.folder);
  return BindingAnswer::GoBack;
}

}  // namespace morva
