/*
 * Finds the orientation value in an APP1 payload by checking the Exif signature, the TIFF
 * byte-order mark and the magic 42, then scanning the first directory's 12-byte entries.
 * TiffReader reads without bounds checks in the block's byte order, so every offset is checked
 * against the block size before it is read.
 */
#include "imaging/exif_orientation.h"

#include <algorithm>
#include <array>

namespace morva::imaging {

namespace {

constexpr std::array<std::uint8_t, 6> kExifSignature{'E', 'x', 'i', 'f', 0, 0};
constexpr std::uint16_t kOrientationTag = 274;
constexpr std::uint16_t kShortType = 3;
constexpr std::size_t kTiffHeaderSize = 8;
constexpr std::size_t kDirectoryEntrySize = 12;

class TiffReader {
 public:
  TiffReader(std::span<const std::uint8_t> block, bool bigEndian) : block_(block), bigEndian_(bigEndian) {}

  std::uint16_t u16(std::size_t offset) const {
    const unsigned a = block_[offset], b = block_[offset + 1];
    // II means little-endian: tag 274 is stored as bytes 0x12 0x01 there and as 0x01 0x12 under
    // MM.
    return static_cast<std::uint16_t>(bigEndian_ ? (a << 8 | b) : (b << 8 | a));
  }
  std::uint32_t u32(std::size_t offset) const {
    const std::uint32_t first = u16(offset), second = u16(offset + 2);
    return bigEndian_ ? (first << 16 | second) : (second << 16 | first);
  }

 private:
  std::span<const std::uint8_t> block_;
  bool bigEndian_;
};

}  // namespace

bool readExifOrientation(std::span<const std::uint8_t> app1, std::uint16_t& orientation) {
  if (app1.size() < kExifSignature.size() || !std::equal(kExifSignature.begin(), kExifSignature.end(), app1.begin())) {
    return true;
  }
  const std::span<const std::uint8_t> tiff = app1.subspan(kExifSignature.size());
  if (tiff.size() < kTiffHeaderSize) return false;
  const bool little = tiff[0] == 'I' && tiff[1] == 'I';
  const bool big = tiff[0] == 'M' && tiff[1] == 'M';
  if (!little && !big) return false;
  const TiffReader reader(tiff, big);
  if (reader.u16(2) != 42) return false;
  // Held in 64 bits, so an offset near 2^32 cannot wrap when 2 or the entries (at most 65535 * 12
  // bytes) are added.
  const std::uint64_t directory = reader.u32(4);
  if (directory < kTiffHeaderSize || directory + 2 > tiff.size()) return false;

  const std::uint64_t entries = reader.u16(directory);
  if (directory + 2 + entries * kDirectoryEntrySize > tiff.size()) return false;
  for (std::uint64_t i = 0; i < entries; ++i) {
    const std::size_t entry = directory + 2 + i * kDirectoryEntrySize;
    if (reader.u16(entry) == kOrientationTag && reader.u16(entry + 2) == kShortType && reader.u32(entry + 4) == 1) {
      orientation = reader.u16(entry + 8);  // a short value sits at the start of the value field
      return true;
    }
  }
  // A missing orientation entry is not an error; orientation keeps the caller's value.
  return true;
}

}  // namespace morva::imaging
