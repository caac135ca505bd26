/*
 * Converts dialog units to pixels from a font's measured letter width and line height, and shrinks
 * the dialog font one point at a time until a layout fits the screen. A DialogUnits is tied to one
 * font, so dialog_font_fitting builds a new one for each size it tries.
 */
#include "ui/dialogs/dialog_units.h"

#include <QApplication>
#include <QFontMetrics>
#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace morva {

namespace {

constexpr int DialogPointSize = 8;
// Below this the texts would be too small to read.
constexpr int SmallestPointSize = 5;

// units * base / divisor, rounded half away from zero.
int scale(int units, int base, int divisor) {
  // Done in 64 bits so that units times base cannot overflow int; scale(3, 7, 4) gives (21 + 2) /
  // 4 = 5.
  const long long product = static_cast<long long>(units) * base;
  const long long half = divisor / 2;
  return static_cast<int>(product >= 0 ? (product + half) / divisor : (product - half) / divisor);
}

}  // namespace

DialogUnits::DialogUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  // The average width of the 52 Latin letters, rounded.
  const int letters = metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // letters / 26 is twice the average width, and adding 1 before halving rounds it: a 338-pixel
  // run gives 13, then (13 + 1) / 2 = 7.
  baseWidth_ = (letters / 26 + 1) / 2;
  baseHeight_ = metrics.height();
}

int DialogUnits::x(int units) const { return scale(units, baseWidth_, 4); }

int DialogUnits::y(int units) const { return scale(units, baseHeight_, 8); }

QRect DialogUnits::rect(int left, int top, int width, int height) const {
  const int pixelLeft = x(left);
  const int pixelTop = y(top);
  // Width and height are converted far edges minus converted near edges, so rectangles that meet
  // in units also meet in pixels, with no rounding gap.
  return QRect(pixelLeft, pixelTop, x(left + width) - pixelLeft, y(top + height) - pixelTop);
}

QFont dialog_font() {
  QFont font = QApplication::font();
  font.setPointSize(DialogPointSize);
  return font;
}

QFont dialog_font_fitting(const QWidget* parent, QSize layout) {
  QFont font = dialog_font();
  const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
  if (!screen) return font;
  const QSize room =
      screen->availableGeometry().size() - QSize(0, QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight));
  // Stops at 5 points even when the layout still does not fit.
  while (font.pointSize() > SmallestPointSize) {
    const QSize size = DialogUnits(font).size(layout);
    if (size.width() <= room.width() && size.height() <= room.height()) break;
    font.setPointSize(font.pointSize() - 1);
  }
  return font;
}

}  // namespace morva
