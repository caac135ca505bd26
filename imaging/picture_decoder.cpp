/*
 * Picks a decoder by the path's suffix and maps its outcome onto DecodeResult. The JPEG decoder
 * feeds the consumer itself as it makes rows, while PNG and PPM pixels are handed over whole
 * afterwards through consumedWhole. An allocation failure in any decoder becomes Unreadable with
 * out emptied. decodePictureFile also turns an UnreadableFile into Unreadable, but decodePicture
 * lets it escape.
 */
#include "imaging/picture_decoder.h"

#include <new>
#include <stdexcept>

#include "imaging/picture_format.h"
#include "imaging/whole_file.h"

namespace morva::imaging {

namespace {

DecodeResult resultOf(bool decoded) { return decoded ? DecodeResult::Decoded : DecodeResult::NotAPicture; }

// The pixels of a decoder that does not feed the consumer itself, once they are whole.
DecodeResult consumedWhole(DecodeResult result, const DecodedPicture& out, const PixelConsumer& consumer) {
  // Only a successful decode reaches the consumer, so a failed PNG or PPM hands it nothing.
  if (result == DecodeResult::Decoded && consumer) consumer(out.rgb);
  return result;
}

// decodePictureFile, except that the whole-file reads of JPEG and PNG throw their
// UnreadableFile.
DecodeResult decodeBySuffix(const std::string& utf8Path, DecodedPicture& out, const PixelConsumer& consumer) {
  out = {};
  const auto format = pictureFormatOf(utf8Path);
  if (!format) {
    out.failure = "not named as a picture (.jpg, .jpeg, .png or .ppm)";
    return DecodeResult::NotAPicture;
  }
  try {
    switch (*format) {
      case PictureFormat::Jpeg: return resultOf(decodeJpeg(readWholeFile(utf8Path), out, consumer));
      case PictureFormat::Png: return consumedWhole(resultOf(decodePng(readWholeFile(utf8Path), out)), out, consumer);
      case PictureFormat::Ppm: return consumedWhole(decodePpm(utf8Path, out), out, consumer);
    }
  } catch (const std::bad_alloc&) {
    // Discards any pixels already allocated before the reason is recorded.
    out = {};
    out.failure = "too big for the memory at hand";
    return DecodeResult::Unreadable;
  }
  // Reached only by a format value that none of the cases names.
  return DecodeResult::NotAPicture;
}

}  // namespace

DecodeResult decodePictureFile(const std::string& utf8Path, DecodedPicture& out) {
  try {
    return decodeBySuffix(utf8Path, out, {});
  } catch (const UnreadableFile& unreadable) {
    out = {};
    out.failure = unreadable.reason;
    return DecodeResult::Unreadable;
  }
}

bool decodePicture(const std::string& utf8Path, DecodedPicture& out, const PixelConsumer& consumer) {
  return decodeBySuffix(utf8Path, out, consumer) == DecodeResult::Decoded;
}

}  // namespace morva::imaging
