#pragma once

#include <QColor>
#include <QImage>

#include "services/main_window.h"

namespace morva {

// The colour in which the keypic view draws the transparent pixels of its
// thumbnails (the margins of a letterboxed picture).
inline const QColor KeypicBackground{5, 0, 0};

// The icon picture as an image whose transparent pixels have alpha 0 and
// all others alpha 255. Throws std::invalid_argument when the pixels do not
// fill the picture's width and height.
QImage keypic_thumbnail(const IconImage& icon);

}  // namespace morva
