#pragma once

// The question a dropped file asks when its name is taken in the drive folder
// it goes to, as file managers ask it: "Replace", "Keep both" or "Skip", and
// "Apply to all" for the rest of the drop. It names the file and shows both
// versions' size and date as the file view shows them.

#include <optional>
#include <string>

#include "services/main_window.h"

class QWidget;

namespace morva {

// One version of the file, as the file view shows it.
struct FileVersion {
  std::string size;  // with separators; empty when it cannot be read
  std::string date;
};

struct NameConflictQuestion {
  std::string name;         // the file's name
  std::string driveFolder;  // relative to the home folder, "." for the home folder
  std::string droppedFrom;  // the folder of the dropped file
  FileVersion driveFile;
  FileVersion dropped;
};

// Asks over `parent` and waits for the answer; nothing when the question is
// closed without one (by the program's end, say).
std::optional<ConflictAnswer> ask_name_conflict(QWidget* parent, const NameConflictQuestion& question);

}  // namespace morva
