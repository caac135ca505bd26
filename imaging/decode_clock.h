// Decode times are monotonic nanoseconds, stored as signed 64-bit counts.
#pragma once

#include <chrono>
#include <cstdint>

namespace morva::imaging {

class DecodeClock {
 public:
  std::int64_t elapsedNanos() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace morva::imaging
