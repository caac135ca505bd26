// Picture decoding for keypics: JPEG, PNG and raw PPM into exact RGB bytes.
//
// Every decoder returns false and leaves `out` empty but for its `failure`, which says why, when
// the data cannot be decoded, and lets std::bad_alloc escape when the pixels do not fit into
// memory, since the data may well be a picture; the same file always gives the same bytes,
// because keys are harvested from them.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>

#include "imaging/decoded_picture.h"

namespace morva::imaging {

// How the decode of a picture file ended. A file that could not be read says nothing about
// whether it is a picture: it may be locked, broken, still being written, or too big for the
// memory at hand.
enum class DecodeResult {
  Decoded,
  NotAPicture,  // a suffix of no supported kind, or data that were read and do not decode
  Unreadable,   // not opened, not read to its end, or its pixels did not fit into memory
};

// Chooses the decoder by the path's suffix (see picture_format.h) and decodes. Throws nothing
// for a file that cannot be read: out.failure then holds the system's reason.
DecodeResult decodePictureFile(const std::string& utf8Path, DecodedPicture& out);

// decodePictureFile for the key engine, which tells only success: false for either failure,
// except that a JPEG or PNG file, read whole first, that cannot be opened or fully read throws
// std::invalid_argument ("Unable to open " / "Unable to read " followed by the path).
// A consumer, when given, has had all of out.rgb once this returns true (a JPEG's rows while
// it decodes), and part or none of it after a failure; it is done with them when this returns.
bool decodePicture(const std::string& utf8Path, DecodedPicture& out, const PixelConsumer& consumer = {});

// Baseline, extended-sequential or progressive Huffman JPEG from memory, with its EXIF
// half and quarter turns applied; the consumer as for decodePicture.
bool decodeJpeg(std::span<const std::uint8_t> file, DecodedPicture& out, const PixelConsumer& consumer = {});

// PNG from memory as 8-bit RGB: alpha dropped, palettes expanded, no gamma or transparency.
bool decodePng(std::span<const std::uint8_t> file, DecodedPicture& out);

// Binary "P6" PPM with maximum value 255, read from the file.
DecodeResult decodePpm(const std::string& utf8Path, DecodedPicture& out);

// The same from a seekable byte stream, read from its current position.
bool decodePpm(std::istream& in, DecodedPicture& out);

}  // namespace morva::imaging
