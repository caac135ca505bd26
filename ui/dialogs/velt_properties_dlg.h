#pragma once

// The properties of one entry of the file view or one keypic: its name,
// type, location, size and modification time, read once when the dialog is
// made. It changes nothing.

#include <filesystem>
#include <string>

#include "ui/dialogs/entry_properties.h"
#include "ui/dialogs/properties_dialog.h"

namespace morva {

class VeltPropertiesDlg : public PropertiesDialog {
 public:
  // The entry is the name in properties_location of the current directory.
  VeltPropertiesDlg(QWidget* parent, const std::string& name, PropertiesKind kind);

  const std::filesystem::path location;
  const EntryProperties properties;
};

}  // namespace morva
