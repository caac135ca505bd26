// Durations on the monotonic clock, as signed 64-bit nanosecond counts.
#pragma once

#include <chrono>
#include <cstdint>

namespace morva::imaging {

class Stopwatch {
 public:
  std::int64_t elapsedNanos() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace morva::imaging
