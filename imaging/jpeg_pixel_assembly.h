// Turns a JPEG's coefficients into RGB rows: inverse DCT, chroma upsampling, colour conversion.
#pragma once

#include "imaging/decoded_picture.h"
#include "imaging/jpeg_coefficients.h"

namespace morva::imaging {

// Fills out.width, out.height and out.rgb from coefficients that were read successfully, and
// hands each band of finished rows to `finishedRows` (when set) as soon as it is written.
// False if a block row cannot be had from libjpeg.
bool assembleJpegPixels(JpegCoefficients& coefficients, DecodedPicture& out, const PixelConsumer& finishedRows = {});

}  // namespace morva::imaging
