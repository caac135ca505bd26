// A decoded picture: the RGB bytes keys are harvested from.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace morva::imaging {

struct DecodedPicture {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::vector<std::uint8_t> rgb;  // red, green, blue per pixel, rows top to bottom, no padding
  std::int64_t decodeNanos = 0;   // monotonic nanoseconds spent decoding; 0 where not measured (PPM)
  std::string failure;            // after a failed decode, why, in plain words ("truncated JPEG (...)")
};

// Empties a picture whose decode failed, all but the reason; returns false, the decode's result.
inline bool emptiedAfterFailure(DecodedPicture& out) {
  std::string failure = std::move(out.failure);
  out = {};
  out.failure = std::move(failure);
  return false;
}

// Receives a decoded picture's final RGB bytes in order, each byte once, while the decode goes
// on (see decodePicture). Calls come one at a time, possibly from another thread; it must not
// throw.
using PixelConsumer = std::function<void(std::span<const std::uint8_t>)>;

}  // namespace morva::imaging
