// Picture decoding for keypics: JPEG, PNG and raw PPM into exact RGB bytes.
//
// Every decoder returns false and leaves `out` empty when the data cannot be decoded;
// the same file always gives the same bytes, because keys are harvested from them.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>

#include "imaging/decoded_picture.h"

namespace morva::imaging {

// Chooses the decoder by the path's suffix (see picture_format.h) and decodes.
// False for an unknown suffix or undecodable data. JPEG and PNG files are read whole first:
// a file that cannot be opened or fully read throws std::invalid_argument
// ("Unable to open " / "Unable to read " followed by the path).
bool decodePicture(const std::string& utf8Path, DecodedPicture& out);

// Baseline, extended-sequential or progressive Huffman JPEG from memory, with its EXIF
// half and quarter turns applied.
bool decodeJpeg(std::span<const std::uint8_t> file, DecodedPicture& out);

// PNG from memory as 8-bit RGB: alpha dropped, palettes expanded, no gamma or transparency.
bool decodePng(std::span<const std::uint8_t> file, DecodedPicture& out);

// Binary "P6" PPM with maximum value 255, read from the file; false when it cannot be opened.
bool decodePpm(const std::string& utf8Path, DecodedPicture& out);

// The same from a seekable byte stream, read from its current position.
bool decodePpm(std::istream& in, DecodedPicture& out);

}  // namespace morva::imaging
