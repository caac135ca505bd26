// The keypic and extra pictures: decoding, digests and the pixel space.
#include <cryptopp/sha.h>

#include <algorithm>
#include <utility>

#include "engine/key_engine.h"
#include "imaging/stopwatch.h"

namespace morva {

namespace {

// The picture that pixel `number` of the pixel space lies in, and its index there; no picture
// past the last pixel.
std::pair<const PixelImage*, std::uint64_t> locateSpacePixel(const PixelImage& keypic,
                                                             const std::vector<PixelImage>& extras,
                                                             std::uint64_t number) {
  if (number < keypic.pixelCount) return {&keypic, number};
  number -= keypic.pixelCount;
  for (const PixelImage& extra : extras) {
    if (number < extra.pixelCount) return {&extra, number};
    number -= extra.pixelCount;
  }
  return {nullptr, 0};
}

}  // namespace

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
  const auto [image, index] = locateSpacePixel(keypic, extraImages, number);
  if (image == nullptr) throw std::out_of_range("Bogus row,col");
  return image->pixelAt(index);
}

void KeyEngine::prefetchSpacePixel(std::uint64_t number) const {
  const auto [image, index] = locateSpacePixel(keypic, extraImages, number);
  if (image != nullptr) __builtin_prefetch(image->pixels.data() + 3 * image->storedIndex(index));
}

}  // namespace morva
