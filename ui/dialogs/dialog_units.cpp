#include "ui/dialogs/dialog_units.h"

#include <QApplication>
#include <QFontMetrics>

namespace morva {

namespace {

constexpr int DialogPointSize = 8;

// units * base / divisor, rounded half away from zero.
int scale(int units, int base, int divisor) {
  const long long product = static_cast<long long>(units) * base;
  const long long half = divisor / 2;
  return static_cast<int>(product >= 0 ? (product + half) / divisor : (product - half) / divisor);
}

}  // namespace

DialogUnits::DialogUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  // The average width of the 52 Latin letters, rounded.
  const int letters = metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  baseWidth_ = (letters / 26 + 1) / 2;
  baseHeight_ = metrics.height();
}

int DialogUnits::x(int units) const { return scale(units, baseWidth_, 4); }

int DialogUnits::y(int units) const { return scale(units, baseHeight_, 8); }

QRect DialogUnits::rect(int left, int top, int width, int height) const {
  const int pixelLeft = x(left);
  const int pixelTop = y(top);
  return QRect(pixelLeft, pixelTop, x(left + width) - pixelLeft, y(top + height) - pixelTop);
}

QFont dialog_font() {
  QFont font = QApplication::font();
  font.setPointSize(DialogPointSize);
  return font;
}

}  // namespace morva
