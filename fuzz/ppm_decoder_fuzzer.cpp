// Arbitrary bytes as a PPM file, read through a seekable stream as the file would be.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz/picture_check.h"
#include "imaging/picture_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morva;
  std::istringstream file(std::string(reinterpret_cast<const char*>(data), size), std::ios::binary);
  imaging::DecodedPicture picture;
  const bool decoded = imaging::decodePpm(file, picture);
  fuzz::requireWholePictureOrNothing(decoded, picture);
  // The pixels are the file's own bytes, after its header.
  if (decoded) fuzz::require(picture.rgb.size() < size, "a PPM decodes to fewer bytes than its file holds");
  return 0;
}
