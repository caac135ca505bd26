#pragma once

// The edit box of a PIN. It shows dots in place of the characters, as
// password fields do, with an eye at its end that shows the characters
// while it is on. The PIN is read out and put in as UTF-8 without leaving
// copies of ours behind, and the text is overwritten when the edit ends.

#include <QLineEdit>
#include <string_view>

#include "engine/secret_bytes.h"

class QAction;

namespace morva {

class PinEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit PinEdit(QWidget* parent);
  ~PinEdit() override;
  PinEdit(const PinEdit&) = delete;
  PinEdit& operator=(const PinEdit&) = delete;

  SecretText pin() const;
  void setPin(std::string_view pin);
  // Overwrites the characters in the edit's storage and empties it.
  void wipe();

  // The eye: checked while the characters are shown.
  QAction* showAction() const { return showAction_; }

 private:
  void showCharacters(bool shown);

  QAction* showAction_;
};

}  // namespace morva
