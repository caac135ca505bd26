// What every picture decoder promises: a whole picture of three bytes per pixel, or nothing.
#pragma once

#include <cstdint>

#include "fuzz/fuzz_check.h"
#include "imaging/decoded_picture.h"

namespace morva::fuzz {

inline void requireWholePictureOrNothing(bool decoded, const imaging::DecodedPicture& picture) {
  if (!decoded) {
    require(picture.width == 0 && picture.height == 0 && picture.rgb.empty(), "a failed decode leaves no pixels");
    return;
  }
  require(picture.width > 0 && picture.height > 0, "a decoded picture has pixels");
  const std::uint64_t pixels = picture.rgb.size() / 3;
  require(picture.rgb.size() % 3 == 0 && pixels % picture.height == 0 && pixels / picture.height == picture.width,
          "a decoded picture holds three bytes per pixel");
}

}  // namespace morva::fuzz
