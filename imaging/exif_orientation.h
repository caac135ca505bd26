// The orientation tag of a JPEG's EXIF block, which decides whether the decoder turns the picture.
#pragma once

#include <cstdint>
#include <span>

namespace morva::imaging {

// Reads one APP1 segment's payload. Segments that do not start with "Exif\0\0" are skipped.
// An EXIF block whose TIFF header or first directory is malformed makes this return false.
// When the first directory holds tag 274 of type 3 (16-bit) and count 1, its value is stored in
// `orientation`; otherwise `orientation` is left as it was.
bool readExifOrientation(std::span<const std::uint8_t> app1, std::uint16_t& orientation);

}  // namespace morva::imaging
