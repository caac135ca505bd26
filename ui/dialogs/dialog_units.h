#pragma once

// Dialog layouts are given in dialog units, which scale with the dialog's
// font: a horizontal unit is a quarter of the font's average character
// width, a vertical unit an eighth of its height.

#include <QFont>
#include <QRect>
#include <QSize>

class QWidget;

namespace morva {

class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font);

  int baseWidth() const { return baseWidth_; }
  int baseHeight() const { return baseHeight_; }

  int x(int units) const;
  int y(int units) const;
  // A rectangle given as left, top, width and height in dialog units.
  QRect rect(int left, int top, int width, int height) const;
  QSize size(QSize units) const { return {x(units.width()), y(units.height())}; }

 private:
  int baseWidth_;
  int baseHeight_;
};

// The font of the program's dialogs: the desktop's font family at 8 points,
// the size that the dialog layouts were drawn for.
QFont dialog_font();

// The font of a dialog of `layout` dialog units shown over `parent`: the
// dialog font, or a smaller one where the dialog and its title bar would not
// fit into the available area of the screen it shows on (a high scale factor
// on a small screen).
QFont dialog_font_fitting(const QWidget* parent, QSize layout);

}  // namespace morva
