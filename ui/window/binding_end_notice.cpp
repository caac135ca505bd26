/*
 * Puts the binding-end warning into a message bar that other messages share; shown() holds only
 * while the bar is visible and still shows this text, so once another message replaces it, hide
 * and bindAgain do nothing.
 */
#include "ui/window/binding_end_notice.h"

#include <QPushButton>
#include <QTimer>
#include <utility>

#include "ui/window/message_bar.h"

namespace morva {

void BindingEndNotice::show(const QString& text, std::function<void()> bindAgain) {
  text_ = text;
  // The binding dialog is modal: it opens after the notice has gone.
  bar_.showMessage(text, MessageLevel::Warning,
                   MessageAction{"Bind again", [bar = &bar_, bindAgain = std::move(bindAgain)] {
                                   // A zero-delay timer runs bindAgain after the click has been
                                   // handled.
                                   QTimer::singleShot(0, bar, bindAgain);
                                 }});
}

void BindingEndNotice::hide() {
  if (shown()) bar_.hide();
}

bool BindingEndNotice::shown() const { return !bar_.isHidden() && !text_.isEmpty() && bar_.text() == text_; }

QString BindingEndNotice::text() const { return shown() ? text_ : QString(); }

void BindingEndNotice::bindAgain() {
  if (shown()) bar_.actionButton().click();
}

}  // namespace morva
