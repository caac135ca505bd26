// The keypic and extra pictures: decoding, digests and the pixel space.
#include <cryptopp/sha.h>

#include <algorithm>

#include "engine/key_engine.h"
#include "imaging/stopwatch.h"

namespace morva {

bool KeyEngine::loadPicture(const std::string& path, PixelImage& image) {
  // The digest takes in rows while later ones still decode; the hash time is that spent
  // hashing, though most of it overlaps the decode.
  CryptoPP::SHA256 sha;
  std::int64_t hashing = 0;
  const auto hash = [&](std::span<const std::uint8_t> bytes) {
    const imaging::Stopwatch stopwatch;
    sha.Update(bytes.data(), bytes.size());
    hashing += stopwatch.elapsedNanos();
  };
  if (!image.load(path, hash)) return false;
  sha.Final(image.digest.data());
  totalPixels += image.pixelCount;
  decodeNanos += image.decodeTime;
  hashNanos += hashing;
  return true;
}

bool KeyEngine::loadExtraPictures() {
  // A repeated run loads the extra pictures afresh, so it sees the same pixel space.
  for (const PixelImage& earlier : extraImages) totalPixels -= earlier.pixelCount;
  extraImages.clear();
  for (const std::string& path : extraImagePaths) {
    extraImages.emplace_back();
    if (!loadPicture(path, extraImages.back())) return false;
  }
  // Sorted by digest, the keys do not depend on the order the pictures were named in.
  std::stable_sort(extraImages.begin(), extraImages.end(),
                   [](const PixelImage& a, const PixelImage& b) { return a.digest < b.digest; });
  return true;
}

PixelImage::Rgb KeyEngine::spacePixel(std::uint64_t number) const {
  if (number < keypic.pixelCount) return keypic.pixelAt(number);
  number -= keypic.pixelCount;
  for (const PixelImage& extra : extraImages) {
    if (number < extra.pixelCount) return extra.pixelAt(number);
    number -= extra.pixelCount;
  }
  throw std::out_of_range("Bogus row,col");
}

}  // namespace morva
