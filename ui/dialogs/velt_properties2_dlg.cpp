/*
 * Fills the shared properties frame with the totals of a selection, read once while the member is
 * built. at_least_one runs inside the initialiser, so an empty list throws invalid_argument before
 * anything is read and before names.front() is used for the title.
 */
#include "ui/dialogs/velt_properties2_dlg.h"

#include <fmt/format.h>

#include <QLineEdit>
#include <stdexcept>

#include "ui/views/desktop_icons.h"

namespace morva {

namespace {

const std::vector<std::string>& at_least_one(const std::vector<std::string>& names) {
  if (names.empty()) throw std::invalid_argument("the properties of no entries were asked for");
  return names;
}

}  // namespace

VeltProperties2Dlg::VeltProperties2Dlg(QWidget* parent, const std::vector<std::string>& names, PropertiesKind kind)
    : PropertiesDialog(parent, "countsEdit"),
      properties(
          selection_properties(properties_location(std::filesystem::current_path(), kind), at_least_one(names))) {
  // For a first name "notes.txt" the title is "notes.txt,... Properties".
  setWindowTitle(QString::fromStdString(fmt::format("{},... Properties", names.front())));
  firstEdit_->setText(QString::fromStdString(properties.counts));
  typeEdit_->setText(QString::fromStdString(properties.type));
  locationEdit_->setText(QString::fromStdString(properties.location));
  sizeEdit_->setText(QString::fromStdString(properties.size));
  // Several entries always get the multi-item icon, whatever their type.
  setIcon(multi_item_icon(*style()));
}

}  // namespace morva
