#include "ui/window/screen_fitting.h"

#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <algorithm>

namespace morva {

namespace {

// The window manager's frame once the window has one; before its first
// showing, the style's guess of a title bar and borders.
QMargins frame_of(const QWidget& window) {
  const QRect frame = window.frameGeometry();
  const QRect inside = window.geometry();
  if (frame != inside)
    return {inside.left() - frame.left(), inside.top() - frame.top(), frame.right() - inside.right(),
            frame.bottom() - inside.bottom()};
  const QStyle& style = *window.style();
  const int border = style.pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &window);
  return {border, border + style.pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window), border, border};
}

}  // namespace

void fit_into_screen(QWidget& window) {
  const QScreen* screen = window.screen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QMargins frame = frame_of(window);
  // The layout's minimum holds even before the layout first sets it.
  const QSize smallest = window.minimumSize().expandedTo(window.minimumSizeHint());
  const QSize size = window.size().boundedTo(area.marginsRemoved(frame).size()).expandedTo(smallest);
  if (size != window.size()) window.resize(size);
  if (!window.testAttribute(Qt::WA_Moved)) return;
  // A top-level window's position is that of its frame.
  const QSize outer = size.grownBy(frame);
  const int x = std::clamp(window.x(), area.left(), std::max(area.left(), area.right() + 1 - outer.width()));
  const int y = std::clamp(window.y(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height()));
  if (QPoint(x, y) != window.pos()) window.move(x, y);
}

}  // namespace morva
