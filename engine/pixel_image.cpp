/*
 * Loading resets the image and then decodes the file. On success, adopt takes the pixels and
 * applies orientation 0. setOrientation picks a base and two steps so that any oriented (row, col)
 * maps to base + row * rowStep + col * colStep in the stored pixels. Orientations whose rows stay
 * whole skip the division in turnedIndex.
 */
#include "engine/pixel_image.h"

namespace morva {

bool PixelImage::load(const std::string& path, const imaging::PixelConsumer& consumer) {
  *this = PixelImage{};
  imaging::DecodedPicture decoded;
  if (!imaging::decodePicture(path, decoded, consumer)) {
    loadFailure = std::move(decoded.failure);
    return false;
  }
  adopt(std::move(decoded));
  return true;
}

imaging::DecodeResult PixelImage::loadTellingWhy(const std::string& path) {
  *this = PixelImage{};
  imaging::DecodedPicture decoded;
  const imaging::DecodeResult result = imaging::decodePictureFile(path, decoded);
  if (result == imaging::DecodeResult::Decoded)
    adopt(std::move(decoded));
  else
    loadFailure = std::move(decoded.failure);
  return result;
}

void PixelImage::adopt(imaging::DecodedPicture&& decoded) {
  pixels = std::move(decoded.rgb);
  storedWidth = decoded.width;
  storedHeight = decoded.height;
  // A turn never changes the count, so it is set once here.
  pixelCount = storedWidth * storedHeight;
  decodeTime = decoded.decodeNanos;
  // Orientation 0 sets width, height and the steps to read as stored.
  setOrientation(0);
}

void PixelImage::setOrientation(std::int32_t value) {
  if (value < 0 || value > 8) throw std::out_of_range("Orientation must be 0 to 8");
  orientation = value;
  const auto sw = static_cast<std::int64_t>(storedWidth);
  const auto sh = static_cast<std::int64_t>(storedHeight);
  // These four swap width and height.
  const bool quarterTurn = value == 1 || value == 2 || value == 5 || value == 6;
  width = quarterTurn ? storedHeight : storedWidth;
  height = quarterTurn ? storedWidth : storedHeight;
  switch (value) {
    case 1:  // a quarter turn clockwise
    // Stored 3 wide and 2 high: width 2, height 3, base 3, rowStep 1, colStep -3. Oriented (0,0)
    // maps to 3 and (0,1) to 0, so the left column is read from the bottom up.
    case 6: base_ = (sh - 1) * sw, rowStep_ = 1, colStep_ = -sw; break;
    case 2:  // a quarter turn counter-clockwise
    case 5: base_ = sw - 1, rowStep_ = -1, colStep_ = sw; break;
    case 3:  // half a turn
    case 4: base_ = sw * sh - 1, rowStep_ = -sw, colStep_ = -1; break;
    case 7:  // mirrored left to right
      base_ = sw - 1, rowStep_ = sw, colStep_ = -1;
      break;
    case 8:  // mirrored top to bottom
      base_ = (sh - 1) * sw, rowStep_ = -sw, colStep_ = 1;
      break;
    default:  // as stored
      base_ = 0, rowStep_ = sw, colStep_ = 1;
      break;
  }
  // True for orientations 0, 3 and 4, where the flat index steps by colStep alone.
  rowsWhole_ = rowStep_ == colStep_ * static_cast<std::int64_t>(width);
}

std::uint64_t PixelImage::turnedIndex(std::uint64_t index) const {
  // The zero-width check keeps the division from dividing by zero.
  const std::uint64_t row = width == 0 ? 0 : index / width;
  // Any index past the last pixel throws; col is below width by construction.
  if (row >= height) throw std::out_of_range("Bogus row,col");
  const std::uint64_t col = index - row * width;
  return static_cast<std::uint64_t>(base_ + static_cast<std::int64_t>(row) * rowStep_ +
                                    static_cast<std::int64_t>(col) * colStep_);
}

}  // namespace morva
