/*
 * Keeps the widest name seen in one font, with a per-character advance cache that is rebuilt, and
 * the widest name measured again, whenever note gets another font; clear forgets the names but
 * keeps the cache.
 */
#include "ui/views/widest_name.h"

#include <QFontMetrics>
#include <algorithm>

namespace morva {

void WidestName::note(const QString& name, const QFont& font) {
  if (!advancesKnown_ || font != font_) {
    font_ = font;
    advances_.fill(-1);
    advancesKnown_ = true;
    // The widths known so far were measured in another font.
    const QString widest = std::exchange(text_, {});
    width_ = estimate_ = 0;
    if (!widest.isEmpty()) note(widest, font);
  }
  const QFontMetrics metrics(font_);
  const int guess = estimate(name, metrics);
  // A name whose estimate does not pass the largest so far is never shaped; a name of another
  // script (guess -1) always is.
  if (guess >= 0 && guess <= estimate_) return;
  const int width = metrics.horizontalAdvance(name);
  estimate_ = std::max(estimate_, guess);
  if (width <= width_) return;
  width_ = width;
  text_ = name;
}

void WidestName::clear() {
  text_.clear();
  width_ = estimate_ = 0;
}

int WidestName::estimate(const QString& name, const QFontMetrics& metrics) {
  int sum = 0;
  for (const QChar unit : name) {
    if (unit.unicode() >= SimpleScriptEnd) return -1;
    int& advance = advances_[unit.unicode()];
    if (advance < 0) advance = metrics.horizontalAdvance(unit);
    sum += advance;
  }
  return sum;
}

}  // namespace morva
