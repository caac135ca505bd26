#include "ui/views/branch_lines_style.h"

#include <QPainter>
#include <QStyleOption>

namespace morva {

namespace {

// The room left around the middle of a branch for the expand indicator.
constexpr int IndicatorRoom = 9;

}  // namespace

void BranchLinesStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                     const QWidget* widget) const {
  if (element != PE_IndicatorBranch) {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    return;
  }
  const QRect& area = option->rect;
  const QPoint middle = area.center();
  painter->save();
  if (option->state & State_Children) {
    const QRect indicator(middle.x() - IndicatorRoom / 2, middle.y() - IndicatorRoom / 2, IndicatorRoom, IndicatorRoom);
    painter->setClipRegion(QRegion(area).subtracted(indicator));
  }
  painter->setPen(QPen(option->palette.color(QPalette::Mid), 1, Qt::DotLine));
  // A sibling further down: the line passes through. The item of this
  // row: a line from its parent's line across to it.
  if (option->state & State_Sibling)
    painter->drawLine(middle.x(), area.top(), middle.x(), area.bottom());
  else if (option->state & State_Item)
    painter->drawLine(middle.x(), area.top(), middle.x(), middle.y());
  if (option->state & State_Item) painter->drawLine(middle.x(), middle.y(), area.right(), middle.y());
  painter->restore();
  if (option->state & State_Children) QProxyStyle::drawPrimitive(element, option, painter, widget);
}

}  // namespace morva
