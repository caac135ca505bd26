// Turns a decoded JPEG as its EXIF orientation says.
#pragma once

#include <cstdint>

#include "imaging/decoded_picture.h"

namespace morva::imaging {

// Orientation 3 turns the picture half a turn, 6 a quarter turn clockwise and 8 a quarter turn
// counter-clockwise, swapping width and height for the quarter turns. Every other value,
// mirrored ones included, leaves the picture as decoded.
void applyExifOrientation(DecodedPicture& picture, std::uint16_t orientation);

// Whether applyExifOrientation moves any pixel for this orientation.
bool turnsPicture(std::uint16_t orientation);

}  // namespace morva::imaging
