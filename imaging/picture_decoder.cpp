#include "imaging/picture_decoder.h"

#include "imaging/picture_format.h"
#include "imaging/whole_file.h"

namespace morva::imaging {

bool decodePicture(const std::string& utf8Path, DecodedPicture& out) {
  out = {};
  const auto format = pictureFormatOf(utf8Path);
  if (!format) return false;
  switch (*format) {
    case PictureFormat::Jpeg: return decodeJpeg(readWholeFile(utf8Path), out);
    case PictureFormat::Png: return decodePng(readWholeFile(utf8Path), out);
    case PictureFormat::Ppm: return decodePpm(utf8Path, out);
  }
  return false;
}

}  // namespace morva::imaging
