/*
 * Builds the PIN binding dialog and, on OK, copies the PIN and the chosen duration into public
 * members for the caller to read. The constructor lays out the controls in dialog units. With a
 * confirm box every control below it moves down. It also looks up the thumbnail's index and
 * position, which paintEvent uses to draw the thumbnail over the dialog's own painting. accept
 * closes only once the PIN can be taken, and wipes the edits as it takes it.
 */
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

veltBindDlg::veltBindDlg(QWidget* parent, ServiceContext& context, const KeypicView& keypics, std::string name,
                         PinEntry entry)
    : QDialog(parent), keypicName(std::move(name)), keypics_(keypics) {
  setWindowTitle("Establish PIN / keypic binding");
  // The rule, and the confirm box when there is one, push the rest down.
  const bool twice = entry == PinEntry::Twice;
  // With the confirm row the hint sits under it at 73, else just under the PIN box at 53.
  // Everything lower moves by `down`, and the layout grows by the same amount: 190 + 24 = 214
  // units high for Twice, 196 for Once.
  const int hintTop = twice ? 73 : 53;
  const int down = twice ? 24 : 6;
  const QSize layout(310, 190 + down);
  // The font is chosen to fit the layout first, because the units that size and place every
  // control are derived from that font.
  setFont(dialog_font_fitting(parent, layout));
  const DialogUnits units(font());
  setFixedSize(units.size(layout));

  // Created in tab order. The labels stand left of their edit boxes.
  auto* ok = new QPushButton("OK", this);
  ok->setGeometry(units.rect(199, 174 + down, 50, 14));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &veltBindDlg::accept);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setGeometry(units.rect(254, 174 + down, 50, 14));
  connect(cancel, &QPushButton::clicked, this, &veltBindDlg::reject);
  right_aligned_label("Keypic", this)->setGeometry(units.rect(14, 17, 36, 8));
  right_aligned_label("PIN", this)->setGeometry(units.rect(14, 39, 36, 8));
  // The shared helper places the keypic name and the PIN edit with their boxes at x 54 and returns
  // the PIN edit.
  pinEdit_ = add_keypic_and_pin_edits(*this, units, keypicName, 54);
  if (twice) {
    right_aligned_label("Confirm", this)->setGeometry(units.rect(14, 59, 36, 8));
    confirmEdit_ = new PinEdit(this);
    confirmEdit_->setObjectName("pinConfirmEdit");
    confirmEdit_->setGeometry(units.rect(54, 56, 240, 14));
    // Puts the confirm box directly after the PIN box in the tab order.
    setTabOrder(pinEdit_, confirmEdit_);
  }
  hint_ = new QLabel(PinRuleHint, this);
  hint_->setObjectName("pinHint");
  hint_->setGeometry(units.rect(54, hintTop, 240, 8));
  (new QGroupBox("PIN expiration time", this))->setGeometry(units.rect(102, 59 + down, 192, 90));
  const char* const durationTexts[] = {"2 minutes", "10 minutes", "59 minutes"};
  const int durationTops[] = {75, 98, 123};
  // The loop index of each radio button is the value accept stores in durationChoice.
  for (int choice = 0; choice < 3; ++choice) {
    durations_[choice] = new QRadioButton(durationTexts[choice], this);
    durations_[choice]->setObjectName(QString("duration%1").arg(choice));
    durations_[choice]->setGeometry(units.rect(116, durationTops[choice] + down, 170, 10));
  }
  // One button is checked from the start, so accept always finds a checked choice.
  durations_[0]->setChecked(true);

  iconIndex = find_keypic_icon(context, keypicName);
  // The thumbnail's place is shifted by the same `down` as the controls under the confirm row.
  const QPoint icon = dialog_keypic_icon_position(units, down);
  iconLeft = icon.x();
  iconTop = icon.y();

  pinEdit_->setFocus();
}

// The order matters. An empty confirm box after a typed PIN only moves the focus. Differing PINs
// turn the hint into a red warning, empty the confirm box and keep the dialog open. Only agreeing
// PINs, or a single box, reach the copy into pinText.
void veltBindDlg::accept() {
  // Enter after the first PIN goes on to its confirmation.
  if (confirmEdit_ && confirmEdit_->text().isEmpty() && !pinEdit_->text().isEmpty()) {
    confirmEdit_->setFocus();
    return;
  }
  if (confirmEdit_ && pinEdit_->pin().view() != confirmEdit_->pin().view()) {
    hint_->setText(PinsDifferText);
    hint_->setStyleSheet("color: #c0392b; font-weight: bold");
    confirmEdit_->wipe();
    confirmEdit_->setFocus();
    return;
  }
  pinText = pinEdit_->pin();
  // Both edits are wiped once the PIN is held in pinText.
  pinEdit_->wipe();
  if (confirmEdit_) confirmEdit_->wipe();
  for (int choice = 0; choice < 3; ++choice)
    if (durations_[choice]->isChecked()) durationChoice = choice;
  QDialog::accept();
}

void veltBindDlg::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  // Nothing is drawn when the view has no image for iconIndex.
  if (const QPixmap* thumbnail = keypics_.image(iconIndex)) QPainter(this).drawPixmap(iconLeft, iconTop, *thumbnail);
}

}  // namespace morva
