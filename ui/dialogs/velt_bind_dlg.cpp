#include "ui/dialogs/velt_bind_dlg.h"

#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <utility>

#include "services/keypic_icon_workers.h"
#include "ui/dialogs/dialog_units.h"
#include "ui/dialogs/keypic_dialog_layout.h"
#include "ui/dialogs/pin_edit.h"
#include "ui/views/keypic_view.h"

namespace morva {

namespace {

QLabel* right_aligned_label(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return label;
}

}  // namespace

veltBindDlg::veltBindDlg(QWidget* parent, ServiceContext& context, const KeypicView& keypics, std::string name)
    : QDialog(parent), keypicName(std::move(name)), keypics_(keypics) {
  setWindowTitle("Establish PIN / keypic binding");
  constexpr QSize Layout(310, 190);
  setFont(dialog_font_fitting(parent, Layout));
  const DialogUnits units(font());
  setFixedSize(units.size(Layout));

  // Created in tab order. The labels stand left of their edit boxes.
  auto* ok = new QPushButton("OK", this);
  ok->setGeometry(units.rect(199, 174, 50, 14));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &veltBindDlg::accept);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setGeometry(units.rect(254, 174, 50, 14));
  connect(cancel, &QPushButton::clicked, this, &veltBindDlg::reject);
  right_aligned_label("Keypic", this)->setGeometry(units.rect(14, 17, 36, 8));
  right_aligned_label("PIN", this)->setGeometry(units.rect(14, 39, 36, 8));
  pinEdit_ = add_keypic_and_pin_edits(*this, units, keypicName, 54);
  (new QGroupBox("PIN expiration time", this))->setGeometry(units.rect(102, 59, 192, 90));
  const char* const durationTexts[] = {"2 minutes", "10 minutes", "59 minutes"};
  const int durationTops[] = {75, 98, 123};
  for (int choice = 0; choice < 3; ++choice) {
    durations_[choice] = new QRadioButton(durationTexts[choice], this);
    durations_[choice]->setObjectName(QString("duration%1").arg(choice));
    durations_[choice]->setGeometry(units.rect(116, durationTops[choice], 170, 10));
  }
  durations_[0]->setChecked(true);

  iconIndex = find_keypic_icon(context, keypicName);
  const QPoint icon = dialog_keypic_icon_position(units);
  iconLeft = icon.x();
  iconTop = icon.y();

  pinEdit_->setFocus();
}

void veltBindDlg::accept() {
  pinText = pinEdit_->pin();
  pinEdit_->wipe();
  for (int choice = 0; choice < 3; ++choice)
    if (durations_[choice]->isChecked()) durationChoice = choice;
  QDialog::accept();
}

void veltBindDlg::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  if (const QPixmap* thumbnail = keypics_.image(iconIndex)) QPainter(this).drawPixmap(iconLeft, iconTop, *thumbnail);
}

}  // namespace morva
