// JPEG: libjpeg up to the coefficients, this library from there to RGB, then the EXIF turn.
#include <cstdint>
#include <optional>

#include "imaging/background_feed.h"
#include "imaging/exif_orientation.h"
#include "imaging/jpeg_coefficients.h"
#include "imaging/jpeg_pixel_assembly.h"
#include "imaging/picture_decoder.h"
#include "imaging/picture_rotation.h"
#include "imaging/stopwatch.h"

namespace morva::imaging {

namespace {

// The start-of-image marker may be preceded by up to 4095 other bytes.
constexpr std::size_t kStartOfImageSearch = 4096;

std::optional<std::size_t> findStartOfImage(std::span<const std::uint8_t> file) {
  for (std::size_t at = 0; at < kStartOfImageSearch && at + 1 < file.size(); ++at) {
    if (file[at] == 0xFF && file[at + 1] == 0xD8) return at;
  }
  return std::nullopt;
}

// The orientation of the last EXIF block that names one; 1 (as coded) without any.
std::optional<std::uint16_t> exifOrientation(const JpegCoefficients& coefficients) {
  std::uint16_t orientation = 1;
  for (const auto segment : coefficients.app1Segments()) {
    if (!readExifOrientation(segment, orientation)) return std::nullopt;
  }
  return orientation;
}

// Rows reach the consumer while later ones decode, unless a turn is yet to move them.
bool assembleFeeding(JpegCoefficients& coefficients, DecodedPicture& out, const PixelConsumer& consumer) {
  if (!consumer) return assembleJpegPixels(coefficients, out);
  BackgroundFeed feed(consumer);  // outlives every use of the rows it was handed
  return assembleJpegPixels(coefficients, out, [&feed](std::span<const std::uint8_t> rows) { feed.hand(rows); });
}

bool decodeInto(std::span<const std::uint8_t> file, DecodedPicture& out, const PixelConsumer& consumer) {
  const Stopwatch clock;
  const auto start = findStartOfImage(file);
  if (!start) return false;
  JpegCoefficients coefficients;
  if (!coefficients.read(file.subspan(*start))) return false;
  const auto orientation = exifOrientation(coefficients);
  if (!orientation) return false;
  const bool turned = turnsPicture(*orientation);
  if (!assembleFeeding(coefficients, out, turned ? PixelConsumer{} : consumer)) return false;
  out.decodeNanos = clock.elapsedNanos();  // the turn is not part of the decode time
  applyExifOrientation(out, *orientation);
  if (turned && consumer) consumer(out.rgb);
  return true;
}

}  // namespace

bool decodeJpeg(std::span<const std::uint8_t> file, DecodedPicture& out, const PixelConsumer& consumer) {
  out = {};
  const bool decoded = decodeInto(file, out, consumer);
  if (!decoded) out = {};
  return decoded;
}

}  // namespace morva::imaging
