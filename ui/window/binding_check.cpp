#include "ui/window/binding_check.h"

#include <fmt/format.h>

#include <QMessageBox>
#include <QPushButton>
#include <filesystem>

#include "services/fitting_settings.h"
#include "services/folder_key_check.h"
#include "services/service_log.h"
#include "ui/dragdrop/work_with_progress.h"
#include "ui/window/fitting_settings_offer.h"
#include "ui/window/product_name.h"

namespace morva {

namespace {

const char* const DoesNotOpenText = "This PIN and keypic do not open the files already in this folder";

QString file_name(const std::string& file) {
  return QString::fromStdString(std::filesystem::path(file).filename().string());
}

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

// No file could be encrypted or opened under such a binding.
void refuse_small_keypic(QWidget* parent, const std::string& keypic, const std::string& problem) {
  publish_log(fmt::format("ERROR: '{}' has {}", keypic, problem));
  QMessageBox refusal(QMessageBox::Warning, ProductName,
                      QString::fromStdString(fmt::format("{} has {}.", keypic, problem)), QMessageBox::Ok, parent);
  refusal.setInformativeText(
      "No file can be encrypted or opened with it under the current Expert settings. Choose a keypic with more "
      "pixels, or Expert > Keys To Harvest > ALL available.");
  refusal.exec();
}

}  // namespace

BindingAnswer confirm_binding(QWidget* parent, ServiceContext& context, const BindingLookup& candidate) {
  FolderKeyCheck check;
  FileProgress progress;
  work_with_progress(parent, "Checking the PIN and keypic:", fitting_settings_tries() + 1, progress, [&] {
    check = check_folder_keys(context, candidate, [&progress] {
      ++progress.finished;
      return !progress.canceled.load();
    });
  });
  switch (check.fit) {
    case FolderKeyFit::NoEncryptedFile:
    case FolderKeyFit::Opens: return BindingAnswer::Bind;
    case FolderKeyFit::OpensWithOtherSettings:
      ask_to_use_settings(parent, context, check.file, check.settings,
                          "This PIN and keypic open the files already in this folder with these settings. Use them "
                          "from now on?");
      return BindingAnswer::Bind;
    case FolderKeyFit::KeypicTooSmall:
      forget_unmade_binding_keys(context, candidate.folder);
      refuse_small_keypic(parent, candidate.keypic, check.problem);
      return BindingAnswer::GiveUp;
    case FolderKeyFit::DoesNotOpen: break;
  }
  // A check cut short proves nothing: back to the dialog.
  if (progress.canceled) {
    forget_unmade_binding_keys(context, candidate.folder);
    return BindingAnswer::GoBack;
  }
  publish_log(fmt::format("ERROR: {} ({})", DoesNotOpenText, check.file));
  if (bind_anyway(parent, check.file)) return BindingAnswer::Bind;
  forget_unmade_binding_keys(context, candidate.folder);
  return BindingAnswer::GoBack;
}

}  // namespace morva
