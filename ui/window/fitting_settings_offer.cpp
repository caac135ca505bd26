/*
 * Handles a decryption that failed by looking for other Expert settings that open the file.
 * offer_fitting_settings finds the binding of the current directory and runs find_fitting_settings
 * under a progress dialog that can be cancelled. It hands any fit to ask_to_use_settings, which
 * logs it and asks. On Yes, it applies and keeps the settings through use_settings.
 */
#include "ui/window/fitting_settings_offer.h"

#include <fmt/format.h>

#include <QMessageBox>
#include <filesystem>
#include <optional>

#include "services/bindings.h"
#include "services/fitting_settings.h"
#include "services/service_log.h"
#include "ui/dragdrop/work_with_progress.h"
#include "ui/window/kept_settings.h"
#include "ui/window/product_name.h"

namespace morva {

namespace fs = std::filesystem;

bool ask_to_use_settings(QWidget* parent, ServiceContext& context, const std::string& file,
                         const FileSettings& settings, const QString& explanation) {
  const std::string found =
      fmt::format("{} was encrypted with {}", fs::path(file).filename().string(), settings_text(settings));
  // The finding is logged before the question, so it stays in the log whatever the answer.
  publish_log(found);
  QMessageBox question(QMessageBox::Question, ProductName, QString::fromStdString(found + "."),
                       QMessageBox::Yes | QMessageBox::No, parent);
  question.setInformativeText(explanation);
  question.setDefaultButton(QMessageBox::Yes);
  // Only Yes switches; No, or closing the box, leaves the current settings untouched.
  if (question.exec() != QMessageBox::Yes) return false;
  use_settings(context, settings);
  publish_log(fmt::format("Expert settings switched to {}", settings_text(settings)));
  return true;
}

bool offer_fitting_settings(QWidget* parent, ServiceContext& context, const std::string& source) {
  // The binding is looked up for the current working directory. Without one there is no keypic and
  // PIN to try, so nothing is offered.
  const BindingLookup binding = find_binding(context, fs::current_path().string(), false);
  if (!binding.found) return false;
  const FileSettings tried = current_file_settings(context);
  std::optional<FileSettings> fitting;
  FileProgress progress;
  // Each try calls back: it is counted into progress.finished, out of fitting_settings_tries(),
  // and the callback returns false once the user has cancelled the dialog.
  work_with_progress(parent, "Trying the other Expert settings:", fitting_settings_tries(), progress, [&] {
    fitting = find_fitting_settings(context, binding, tried, source, [&progress] {
      ++progress.finished;
      return !progress.canceled.load();
    });
  });
  // With no fit, the error is logged and the current settings stay as they were.
  if (!fitting) {
    publish_log(
        fmt::format("ERROR: no other cipher or harvest mode decrypts {} with this binding's PIN and keypic", source));
    return false;
  }
  return ask_to_use_settings(parent, context, source, *fitting, "Use these settings from now on?");
}

}  // namespace morva
