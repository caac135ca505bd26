// JPEG: libjpeg up to the coefficients, this library from there to RGB, then the EXIF turn.
#include <cstdint>
#include <exception>
#include <optional>
#include <thread>

#include "imaging/background_feed.h"
#include "imaging/block_row_supply.h"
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

// Rows reach the consumer while later ones are made, unless a turn is yet to move them.
bool assembleFeeding(JpegCoefficients& coefficients, DecodedPicture& out, const PixelConsumer& consumer,
                     const BlockRowFetch& blockRow = {}) {
  if (!consumer) return assembleJpegPixels(coefficients, out, {}, blockRow);
  BackgroundFeed feed(consumer);  // outlives every use of the rows it was handed
  return assembleJpegPixels(
      coefficients, out, [&feed](std::span<const std::uint8_t> rows) { feed.hand(rows); }, blockRow);
}

// A picture of one scan is assembled on a second thread, each block row as soon as libjpeg has
// decoded it; others once all their scans are read.
bool readAndAssemble(JpegCoefficients& coefficients, DecodedPicture& out, const PixelConsumer& consumer) {
  if (!coefficients.singleScan()) return coefficients.readScans() && assembleFeeding(coefficients, out, consumer);
  BlockRowSupply supply(coefficients);
  bool assembled = false;
  std::exception_ptr failure;
  std::jthread assembling([&] {
    try {
      assembled = assembleFeeding(coefficients, out, consumer,
                                  [&supply](int component, std::uint32_t row) { return supply.row(component, row); });
    } catch (...) {
      failure = std::current_exception();
    }
  });
  const bool read = coefficients.readScans([&supply] { supply.offerFinalRows(); });
  if (read) supply.offerAllRows(coefficients);
  supply.close();
  assembling.join();
  if (failure) std::rethrow_exception(failure);
  return read && assembled;
}

// Sets out.failure where it returns false.
bool decodeInto(std::span<const std::uint8_t> file, DecodedPicture& out, const PixelConsumer& consumer) {
  const Stopwatch clock;
  const auto start = findStartOfImage(file);
  if (!start) {
    out.failure = "not a JPEG (no start-of-image marker)";
    return false;
  }
  JpegCoefficients coefficients;
  const auto failed = [&](const char* otherwise) {
    out.failure = coefficients.failure().empty() ? otherwise : coefficients.failure();
    return false;
  };
  if (!coefficients.readHeader(file.subspan(*start))) return failed("damaged JPEG (unreadable header)");
  const auto orientation = exifOrientation(coefficients);
  if (!orientation) return failed("damaged JPEG (malformed EXIF block)");
  const bool turned = turnsPicture(*orientation);
  if (!readAndAssemble(coefficients, out, turned ? PixelConsumer{} : consumer))
    return failed("damaged JPEG (its blocks do not make a picture)");
  out.decodeNanos = clock.elapsedNanos();  // the turn is not part of the decode time
  applyExifOrientation(out, *orientation);
  if (turned && consumer) consumer(out.rgb);
  return true;
}

}  // namespace

bool decodeJpeg(std::span<const std::uint8_t> file, DecodedPicture& out, const PixelConsumer& consumer) {
  out = {};
  return decodeInto(file, out, consumer) || emptiedAfterFailure(out);
}

}  // namespace morva::imaging
