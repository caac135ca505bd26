#pragma once

// Dialog layouts are given in dialog units, which scale with the dialog's
// font: a horizontal unit is a quarter of the font's average character
// width, a vertical unit an eighth of its height.

#include <QFont>
#include <QRect>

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

 private:
  int baseWidth_;
  int baseHeight_;
};

// The font of the program's dialogs: the desktop's font family at 8 points,
// the size that the dialog layouts were drawn for.
QFont dialog_font();

}  // namespace morva
