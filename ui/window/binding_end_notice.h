#pragma once

// The notice that a binding is about to end, with an offer to bind again. It
// does not hold up the window: work goes on while it shows.

#include <QPointer>
#include <QString>
#include <functional>

class QMessageBox;
class QWidget;

namespace morva {

class BindingEndNotice {
 public:
  explicit BindingEndNotice(QWidget* window) : window_(window) {}
  ~BindingEndNotice();
  BindingEndNotice(const BindingEndNotice&) = delete;
  BindingEndNotice& operator=(const BindingEndNotice&) = delete;

  // Shows the text, in place of what the notice showed; "Bind again" calls
  // bindAgain once the notice is gone.
  void show(const QString& text, std::function<void()> bindAgain);
  void hide();
  bool shown() const;
  // The text shown, empty when none.
  QString text() const;
  // As a click on "Bind again".
  void bindAgain();

 private:
  QWidget* window_;
  QPointer<QMessageBox> box_;
};

}  // namespace morva
