#pragma once

// A tree's branches drawn with the dotted lines that join each item to its
// parent and its siblings, whatever the desktop's style; the style's own
// expand and collapse indicators are drawn over them. Everything else is
// the style's.

#include <QProxyStyle>

namespace morva {

class BranchLinesStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
};

}  // namespace morva
