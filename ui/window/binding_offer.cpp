/*
 * ask_keypic_to_bind explains the refusal and, when the folder has keypics, offers Bind or Cancel,
 * handing a Bind to choose_keypic. choose_keypic returns the selected keypic without checking it
 * against the list, the only keypic when there is one, and otherwise asks with a non-editable list
 * that starts on the first name.
 */
#include "ui/window/binding_offer.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

#include "ui/window/product_name.h"

namespace morva {

std::optional<std::string> ask_keypic_to_bind(QWidget* parent, const std::string& refusal,
                                              const std::vector<std::string>& keypics,
                                              const std::optional<std::string>& selected) {
  QMessageBox box(QMessageBox::Warning, ProductName,
                  QString("No valid binding for this folder: %1.").arg(QString::fromStdString(refusal)),
                  QMessageBox::NoButton, parent);
  if (keypics.empty()) {
    box.setInformativeText(
        "This folder has no keypic yet: drop a photo onto the keypic view or use File > Add keypic\u2026, then "
        "double-click it to bind it with a PIN.");
    box.addButton(QMessageBox::Ok);
    box.exec();
    return std::nullopt;
  }
  box.setInformativeText("A binding of a PIN and a keypic lets the drive encrypt and decrypt the files here.");
  QPushButton* bind = box.addButton("Bind a keypic...", QMessageBox::AcceptRole);
  box.addButton(QMessageBox::Cancel);
  box.setDefaultButton(bind);
  box.exec();
  // Closing the box and Cancel both give nothing.
  if (box.clickedButton() != bind) return std::nullopt;
  return choose_keypic(parent, keypics, selected);
}

std::optional<std::string> choose_keypic(QWidget* parent, const std::vector<std::string>& keypics,
                                         const std::optional<std::string>& selected) {
  if (selected) return selected;
  if (keypics.size() <= 1) return keypics.empty() ? std::nullopt : std::optional(keypics.front());
  QStringList names;
  for (const std::string& name : keypics) names.append(QString::fromStdString(name));
  bool chosen = false;
  const QString name = QInputDialog::getItem(parent, ProductName, "Keypic to bind:", names, 0, false, &chosen);
  // By its place in the list: a name that is not UTF-8 does not come back whole from its text.
  const qsizetype index = names.indexOf(name);
  // A cancel, or a text not found among the names, gives nothing.
  if (!chosen || index < 0) return std::nullopt;
  return keypics[static_cast<std::size_t>(index)];
}

}  // namespace morva
