#pragma once

// Fitting a keypic into a keypic view picture without distorting it.

#include <cstdint>

#include "engine/pixel_image.h"
#include "services/main_window.h"

namespace morva {

// The picture fitted into width x height pixels. A square picture (by its
// stored size) fills the whole target; any other is scaled to the target's
// width or height, whichever it reaches first, and centred between bars of
// the transparent colour. Throws std::invalid_argument for an empty picture
// or a target that is not 1 to 4096 pixels each way.
IconImage fit_picture(const PixelImage& picture, std::int64_t width, std::int64_t height);

// The picture resampled over width x height pixels: each output pixel is the
// mean, truncated, of the 4 x 4 source pixels around the point it maps to,
// edges repeated; alpha 255.
IconImage resample_picture(const PixelImage& picture, std::int64_t width, std::int64_t height);

}  // namespace morva
