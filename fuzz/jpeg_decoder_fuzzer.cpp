// Arbitrary bytes as a JPEG file held in memory.
#include <cstddef>
#include <cstdint>

#include "fuzz/picture_check.h"
#include "imaging/picture_decoder.h"
#include "imaging/picture_limits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morva;
  imaging::DecodedPicture picture;
  const bool decoded = imaging::decodeJpeg({data, size}, picture);
  fuzz::requireWholePictureOrNothing(decoded, picture);
  // The EXIF quarter turns swap the sides, so both stay within the limit either way.
  fuzz::require(picture.width <= imaging::kMaxPictureSide && picture.height <= imaging::kMaxPictureSide,
                "a decoded JPEG is at most 32768 pixels each way");
  return 0;
}
