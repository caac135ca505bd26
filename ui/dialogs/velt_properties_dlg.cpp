/*
 * Fills the shared properties frame with one entry's properties, read once in the initialisers.
 * location is declared before properties, so it is built first and the entry is read from it.
 */
#include "ui/dialogs/velt_properties_dlg.h"

#include <fmt/format.h>

#include <QLineEdit>

#include "ui/views/desktop_icons.h"

namespace morva {

VeltPropertiesDlg::VeltPropertiesDlg(QWidget* parent, const std::string& name, PropertiesKind kind)
    : PropertiesDialog(parent, "nameEdit"),
      location(properties_location(std::filesystem::current_path(), kind)),
      properties(entry_properties(location / name)) {
  setWindowTitle(QString::fromStdString(fmt::format("{} Properties", name)));
  // The extra line and the Modified field sit below the frame's size field.
  addLine(138);
  QLineEdit* modifiedEdit = addField("Modified:", "modifiedEdit", 152);

  firstEdit_->setText(QString::fromStdString(name));
  typeEdit_->setText(QString::fromStdString(properties.type));
  locationEdit_->setText(QString::fromStdString(location.string()));
  sizeEdit_->setText(QString::fromStdString(properties.size));
  modifiedEdit->setText(QString::fromStdString(properties.modified));
  // A folder gets the folder icon. A file gets the icon of its type, with the generic icon name
  // passed as a second choice.
  setIcon(properties.isFolder
              ? folder_icon(*style())
              : file_type_icon(properties.fileType.iconName, properties.fileType.genericIconName, *style()));
}

}  // namespace morva
