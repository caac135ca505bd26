#pragma once

// The notice that a binding is about to end, with an offer to bind again,
// in the window's message bar: it does not hold up the window, and work
// goes on while it shows.

#include <QString>
#include <functional>

namespace morva {

class MessageBar;

class BindingEndNotice {
 public:
  explicit BindingEndNotice(MessageBar& bar) : bar_(bar) {}

  // Shows the text, in place of what the bar showed; "Bind again" calls
  // bindAgain once the notice is gone.
  void show(const QString& text, std::function<void()> bindAgain);
  // Hides the notice, when the bar still shows it.
  void hide();
  bool shown() const;
  // The text shown, empty when none.
  QString text() const;
  // As a click on "Bind again".
  void bindAgain();

 private:
  MessageBar& bar_;
  QString text_;
};

}  // namespace morva
