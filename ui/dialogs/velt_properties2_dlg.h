#pragma once

// The properties of several entries of the file view or several keypics,
// or of one folder: how many files and folders they hold (a folder counts
// itself and its whole tree), their common type, their location and their
// total size, read once when the dialog is made. It changes nothing.

#include <string>
#include <vector>

#include "ui/dialogs/entry_properties.h"
#include "ui/dialogs/properties_dialog.h"

namespace morva {

class VeltProperties2Dlg : public PropertiesDialog {
 public:
  // The entries are names in properties_location of the current
  // directory; at least one.
  VeltProperties2Dlg(QWidget* parent, const std::vector<std::string>& names, PropertiesKind kind);

  const SelectionProperties properties;
};

}  // namespace morva
