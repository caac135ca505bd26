#include "ui/dialogs/properties_dialog.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

namespace morva {

namespace {

// The icon's size and its place in pixels, as the desktop draws large icons.
constexpr int IconSize = 32;
const QPoint IconPlace(16, 16);
constexpr QSize Layout(265, 220);

}  // namespace

PropertiesDialog::PropertiesDialog(QWidget* parent, const QString& firstField)
    : QDialog(parent), units_(dialog_font_fitting(parent, Layout)) {
  setFont(dialog_font_fitting(parent, Layout));
  setFixedSize(units_.size(Layout));

  // Created in tab order.
  auto* ok = new QPushButton("OK", this);
  ok->setGeometry(units_.rect(153, 199, 50, 14));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setGeometry(units_.rect(208, 199, 50, 14));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  firstEdit_ = new QLineEdit(this);
  firstEdit_->setObjectName(firstField);
  firstEdit_->setGeometry(units_.rect(70, 15, 188, 14));
  // OK saves nothing, so the name is not offered for editing: Rename (F2)
  // renames.
  firstEdit_->setReadOnly(true);
  addLine(42);
  typeEdit_ = addField("Type of file:", "typeEdit", 53);
  addLine(75);
  locationEdit_ = addField("Location:", "locationEdit", 88);
  sizeEdit_ = addField("Size:", "sizeEdit", 115);
}

QLineEdit* PropertiesDialog::addField(const QString& label, const QString& objectName, int y) {
  (new QLabel(label, this))->setGeometry(units_.rect(7, y, 60, 8));
  auto* edit = new QLineEdit(this);
  edit->setObjectName(objectName);
  edit->setReadOnly(true);
  edit->setFrame(false);
  // Reads like a label, yet can be selected and copied.
  QPalette palette = edit->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Window));
  edit->setPalette(palette);
  edit->setGeometry(units_.rect(70, y, 188, 14));
  return edit;
}

void PropertiesDialog::addLine(int y) {
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  line->setGeometry(units_.x(7), units_.y(y), units_.x(251), 2);
}

void PropertiesDialog::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  QPainter painter(this);
  icon_.paint(&painter, QRect(IconPlace, QSize(IconSize, IconSize)));
}

}  // namespace morva
