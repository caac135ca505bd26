#include "ui/window/binding_end_notice.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <utility>

#include "ui/window/product_name.h"

namespace morva {

namespace {

const char* const BindAgainText = "Bind again";

}  // namespace

BindingEndNotice::~BindingEndNotice() { hide(); }

void BindingEndNotice::show(const QString& text, std::function<void()> bindAgain) {
  hide();
  box_ = new QMessageBox(QMessageBox::Information, ProductName, text, QMessageBox::Close, window_);
  box_->setAttribute(Qt::WA_DeleteOnClose);
  box_->setWindowModality(Qt::NonModal);
  // Typing elsewhere goes on where it was.
  box_->setAttribute(Qt::WA_ShowWithoutActivating);
  QPushButton* again = box_->addButton(BindAgainText, QMessageBox::AcceptRole);
  box_->setDefaultButton(again);
  // The binding dialog is modal: it opens after the notice has gone.
  QObject::connect(again, &QPushButton::clicked, window_,
                   [window = window_, bindAgain = std::move(bindAgain)] { QTimer::singleShot(0, window, bindAgain); });
  box_->show();
}

void BindingEndNotice::hide() {
  if (box_) box_->close();
}

bool BindingEndNotice::shown() const { return box_ && box_->isVisible(); }

QString BindingEndNotice::text() const { return shown() ? box_->text() : QString(); }

void BindingEndNotice::bindAgain() {
  if (!box_) return;
  for (QAbstractButton* button : box_->buttons())
    if (button->text() == BindAgainText) return button->click();
}

}  // namespace morva
