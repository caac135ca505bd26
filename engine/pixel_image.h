// A decoded picture as RGB bytes, read through one of nine orientations
// without making a turned copy.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "imaging/picture_decoder.h"

namespace morva {

class PixelImage {
 public:
  using Rgb = std::array<std::uint8_t, 3>;

  std::vector<std::uint8_t> pixels;  // red, green, blue per pixel, rows top to bottom
  std::uint64_t storedWidth = 0;
  std::uint64_t storedHeight = 0;
  std::uint64_t width = 0;   // in the current orientation
  std::uint64_t height = 0;  // in the current orientation
  std::uint64_t pixelCount = 0;
  std::array<std::uint8_t, 32> digest{};  // SHA-256 of pixels, set by KeyEngine::loadPicture
  std::int64_t decodeTime = 0;
  std::int32_t orientation = 0;
  // After a load that gave no pixels, why, in plain words (see
  // imaging::DecodedPicture::failure).
  std::string loadFailure;

  // Decodes a ".jpg"/".jpeg", ".png" or ".ppm" file (suffix letters in any
  // case). False, with the image left empty, for other names or undecodable
  // data; JPEG and PNG files that cannot be read whole throw
  // "Unable to open " / "Unable to read " with the path. The consumer sees
  // the pixels as imaging::decodePicture says.
  bool load(const std::string& path, const imaging::PixelConsumer& consumer = {});

  // As load, but tells a file that is no picture of a supported kind from
  // one that could not be read (see imaging::decodePictureFile), and throws
  // for neither.
  imaging::DecodeResult loadTellingWhy(const std::string& path);

  // 0..8; anything else is a range error.
  void setOrientation(std::int32_t value);

  // Pixel `index` of the oriented picture, row-major; throws "Bogus row,col"
  // past the last row.
  Rgb pixelAt(std::uint64_t index) const {
    const std::uint64_t offset = 3 * storedIndex(index);
    return {pixels[offset], pixels[offset + 1], pixels[offset + 2]};
  }

  // Index into the stored pixels of pixel `index` of the oriented picture.
  std::uint64_t storedIndex(std::uint64_t index) const {
    // Orientations that keep rows whole (as stored, half turn) need no division: the harvest
    // reads hundreds of thousands of pixels through here.
    if (!rowsWhole_) return turnedIndex(index);
    if (index >= pixelCount) throw std::out_of_range("Bogus row,col");
    return static_cast<std::uint64_t>(base_ + static_cast<std::int64_t>(index) * colStep_);
  }

 private:
  void adopt(imaging::DecodedPicture&& decoded);
  std::uint64_t turnedIndex(std::uint64_t index) const;

  // Every orientation maps (row, col) to base + row * rowStep + col * colStep.
  std::int64_t base_ = 0;
  std::int64_t rowStep_ = 0;
  std::int64_t colStep_ = 1;
  bool rowsWhole_ = true;  // rowStep_ == colStep_ * width
};

}  // namespace morva
