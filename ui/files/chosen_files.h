#pragma once

// Files chosen in a file picker, taken as a drop of them would be, so that
// the keyboard reaches what a drag does.

#include <QString>
#include <QStringList>
#include <filesystem>
#include <vector>

class QWidget;

namespace morva {

struct FilePicker {
  QString title;
  // The dialog's object name, by which tests find it.
  QString objectName;
  // Name filters such as "Pictures (*.jpg *.png)"; none shows every file.
  QStringList nameFilters;
  // A preview of the picture under the cursor beside the list.
  bool picturePreview = false;
};

// Asks for existing files, starting in the user's home folder; the chosen
// files as dropped_files gives them, none when cancelled.
std::vector<std::filesystem::path> choose_files(QWidget* parent, const FilePicker& picker);

}  // namespace morva
