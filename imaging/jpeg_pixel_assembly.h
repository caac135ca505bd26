// Turns a JPEG's coefficients into RGB rows: inverse DCT, chroma upsampling, colour conversion.
#pragma once

#include "imaging/decoded_picture.h"
#include "imaging/jpeg_coefficients.h"

namespace morva::imaging {

// Where the block rows come from: coefficients.blockRow unless given.
using BlockRowFetch = std::function<const std::int16_t*(int component, std::uint32_t row)>;

// Fills out.width, out.height and out.rgb from coefficients whose header was read, and hands
// each band of finished rows to `finishedRows` (when set) as soon as it is written. Without
// `blockRow` the scans must have been read successfully. False if a block row cannot be had.
bool assembleJpegPixels(JpegCoefficients& coefficients, DecodedPicture& out, const PixelConsumer& finishedRows = {},
                        const BlockRowFetch& blockRow = {});

}  // namespace morva::imaging
