// Turns a JPEG's coefficients into RGB rows: inverse DCT, chroma upsampling, colour conversion.
#pragma once

#include "imaging/decoded_picture.h"
#include "imaging/jpeg_coefficients.h"

namespace morva::imaging {

// Fills out.width, out.height and out.rgb from coefficients that were read successfully.
// False if a block row cannot be had from libjpeg.
bool assembleJpegPixels(JpegCoefficients& coefficients, DecodedPicture& out);

}  // namespace morva::imaging
