#pragma once

// The Entropy Explorer: tries the key engine on one keypic of the current
// folder. The user picks a PIN (a random one is offered), a harvest mode and
// a number of keys, harvests, reads a report on the key pool in the output
// pane and may save every harvested key to a text file. It encrypts nothing
// and publishes nothing.

#include <QDialog>
#include <QPoint>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/secret_bytes.h"

class QComboBox;
class QPlainTextEdit;
class QPushButton;

namespace morva {

class KeypicView;
class PinEdit;
struct ServiceContext;

class VeltEEDlg : public QDialog {
 public:
  // Asks where to save the keys, offering the proposed path: the proposed
  // file name in the user's home folder, since keys in clear do not belong in
  // the drive. Nothing when the user cancels.
  using SavePathChooser = std::function<std::optional<std::string>(const std::string& proposedPath)>;

  // The thumbnail is the keypic's image in the keypic view's image list.
  VeltEEDlg(QWidget* parent, ServiceContext& context, const KeypicView& keypics, std::string keypicName);

  // Checks the PIN, harvests with the chosen mode and number of keys and
  // reports; the keys of a successful harvest replace the kept ones.
  void OnBnClickedHarvest();
  // Writes the kept keys, one line of lowercase hexadecimal digits each,
  // to the file the user chooses; the file appears whole or not at all, and
  // the output pane tells where it went.
  void OnBnClickedSaveKeys();
  // Appends the text at the end of the output pane and scrolls to it.
  void appendOutput(const std::string& text);

  // The file name of the keypic in the current folder's ".keypics".
  const std::string keypicName;
  SecretText pinText;
  // 0 lowxor, 1 pixelxor, 2 lowmerge, 3 product, 4 colorcode, 5 simplepix.
  std::int32_t modeIndex = 0;
  // 0 "512", 1 "1024", 2 "2048", 3 "3072", 4 "4096", 5 "ALL available".
  std::int32_t countIndex = 5;
  // The keys of the last successful harvest, 32 bytes each, and the mode
  // they were harvested with.
  SecretBytes keyBytes;
  std::uint64_t keyCount = 0;
  std::int32_t keyModeIndex = 0;
  // The image index of the keypic's thumbnail, 0 when none is recorded.
  std::int64_t iconIndex = 0;
  // Top-left corner of the thumbnail, in pixels.
  QPoint iconPosition;
  // A save-file dialog by default; tests put their own choice here.
  SavePathChooser chooseSavePath;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Moves the controls' values into the members, and back.
  void takeControls();
  void showMembers();
  std::optional<std::string> askSavePath(const std::string& proposedPath);

  const KeypicView& keypics_;
  PinEdit* pinEdit_;
  QComboBox* modeCombo_;
  QComboBox* countCombo_;
  QPlainTextEdit* output_;
  QPushButton* saveButton_;
};

}  // namespace morva
