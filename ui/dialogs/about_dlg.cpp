/*
 * Builds the fixed-size About box in dialog units: the font is chosen first so that the 170 by 62
 * unit layout fits the screen, and every position after it is converted with units of that font,
 * so these steps must stay in this order.
 */
#include "ui/dialogs/about_dlg.h"

#include <QLabel>
#include <QPushButton>

#include "ui/dialogs/dialog_units.h"
#include "ui/window/app_icon.h"

namespace morva {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("About velt");
  constexpr QSize Layout(170, 62);
  setFont(dialog_font_fitting(parent, Layout));
  const DialogUnits units(font());
  setFixedSize(units.size(Layout));

  auto* icon = new QLabel(this);
  icon->setPixmap(app_icon().pixmap(32, 32));
  // The icon's place scales with the font, but it stays 32 by 32 pixels.
  icon->setGeometry(QRect(QPoint(units.x(14), units.y(14)), QSize(32, 32)));
  (new QLabel("velt, Version 1.0", this))->setGeometry(units.rect(42, 14, 114, 8));
  (new QLabel("Copyright \u00A9 MORVA IoT", this))->setGeometry(units.rect(42, 26, 114, 8));
  auto* ok = new QPushButton("OK", this);
  ok->setGeometry(units.rect(113, 41, 50, 14));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace morva
