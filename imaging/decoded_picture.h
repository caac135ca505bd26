// A decoded picture: the RGB bytes keys are harvested from.
#pragma once

#include <cstdint>
#include <vector>

namespace morva::imaging {

struct DecodedPicture {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::vector<std::uint8_t> rgb;  // red, green, blue per pixel, rows top to bottom, no padding
  std::int64_t decodeNanos = 0;   // monotonic nanoseconds spent decoding; 0 where not measured (PPM)
};

}  // namespace morva::imaging
