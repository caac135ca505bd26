#pragma once

// The binding dialog: shows the keypic's name and thumbnail and asks for
// the PIN and how long the binding shall last, with the PIN's rule under
// its box. When no file of the folder can check the PIN, a typo would lock
// the files encrypted under it for good: the dialog then asks for the PIN
// twice and closes with OK only once both agree. It publishes nothing;
// after OK the caller reads pinText and durationChoice.

#include <QDialog>
#include <array>
#include <cstdint>
#include <string>

#include "engine/secret_bytes.h"

class QLabel;
class QRadioButton;

namespace morva {

class KeypicView;
class PinEdit;
struct ServiceContext;

// Whether the dialog asks for the PIN once or, with a confirm box, twice.
enum class PinEntry { Once, Twice };

// Said under the PIN box.
inline constexpr const char* PinRuleHint = "At least 6 characters, the last 6 of them digits";
inline constexpr const char* PinsDifferText = "The two PINs differ: type the same PIN in both boxes";

class veltBindDlg : public QDialog {
 public:
  // The thumbnail is the keypic's image in the keypic view's image list.
  veltBindDlg(QWidget* parent, ServiceContext& context, const KeypicView& keypics, std::string keypicName,
              PinEntry entry = PinEntry::Once);

  // Takes the PIN and the duration from the controls, then closes with OK;
  // with two PIN boxes that differ it says so and stays open.
  void accept() override;

  // The image index of the keypic's thumbnail, 0 when none is recorded.
  std::int64_t iconIndex = 0;
  const std::string keypicName;
  // Set by OK; the edit is emptied then.
  SecretText pinText;
  // 0 "2 minutes", 1 "10 minutes", 2 "59 minutes".
  std::int32_t durationChoice = 0;
  // Top-left corner of the thumbnail, in pixels.
  int iconLeft = 0;
  int iconTop = 0;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const KeypicView& keypics_;
  PinEdit* pinEdit_;
  // Only when the PIN is asked twice.
  PinEdit* confirmEdit_ = nullptr;
  QLabel* hint_;
  std::array<QRadioButton*, 3> durations_{};
};

}  // namespace morva
