#pragma once

// The frame that both properties dialogs share: an icon at the top left, a
// first field beside it, then the type, the location and the size, each
// under its label, with etched lines between the groups, and OK and Cancel.
// Both buttons only close the dialog; nothing typed is kept.

#include <QDialog>
#include <QIcon>

#include "ui/dialogs/dialog_units.h"

class QLineEdit;

namespace morva {

class PropertiesDialog : public QDialog {
 public:
  // Names the first field's editor after firstField; the others are
  // "typeEdit", "locationEdit" and "sizeEdit".
  PropertiesDialog(QWidget* parent, const QString& firstField);

 protected:
  // A read-only field without a frame, after its label at the top edge y.
  QLineEdit* addField(const QString& label, const QString& objectName, int y);
  // An etched horizontal line across the dialog at y.
  void addLine(int y);
  void setIcon(const QIcon& icon) { icon_ = icon; }

  void paintEvent(QPaintEvent* event) override;

  const DialogUnits units_;
  QLineEdit* firstEdit_;
  QLineEdit* typeEdit_;
  QLineEdit* locationEdit_;
  QLineEdit* sizeEdit_;

 private:
  QIcon icon_;
};

}  // namespace morva
