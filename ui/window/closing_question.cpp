/*
 * Decides whether closing the window needs a question. closing_losses gathers the unfinished file
 * count from the progress totals and whether any binding is valid at this moment. closing_question
 * turns those into the text, or into none, and closing_confirmed shows that text in a box whose
 * default is Cancel.
 */
#include "ui/window/closing_question.h"

#include <fmt/format.h>

#include <QMessageBox>

#include "services/bindings.h"
#include "services/service_context.h"
#include "services/utc_text.h"
#include "ui/files/text_locale.h"
#include "ui/window/product_name.h"

namespace morva {

ClosingLosses closing_losses(ServiceContext& context) {
  return ClosingLosses{context.progress.total().unsettled(),
                       any_valid_binding(context, ticks_since_1970(context.clock()))};
}

std::optional<std::string> closing_question(const ClosingLosses& losses) {
  const bool working = losses.unfinishedFiles > 0;
  // Nothing would be lost: there is no question, and closing_confirmed lets the window close at
  // once.
  if (!working && !losses.bindingValid) return std::nullopt;
  std::string question = "Close MorvaDrive?\n";
  if (working)
    question += fmt::format("\n{} {} not finished yet and will be stopped.",
                            text_locale().sizeText(static_cast<std::uint64_t>(losses.unfinishedFiles)),
                            losses.unfinishedFiles == 1 ? "file is" : "files are");
  if (losses.bindingValid) question += "\nThe valid PIN binding ends: the PIN is asked for again next time.";
  return question;
}

bool closing_confirmed(QWidget* window, ServiceContext& context) {
  const std::optional<std::string> question = closing_question(closing_losses(context));
  if (!question) return true;
  QMessageBox box(QMessageBox::Question, ProductName, QString::fromStdString(*question),
                  QMessageBox::Close | QMessageBox::Cancel, window);
  // Cancel as the default means Enter keeps the window open; only an explicit Close ends the
  // program.
  box.setDefaultButton(QMessageBox::Cancel);
  return box.exec() == QMessageBox::Close;
}

}  // namespace morva
