// Block rows passed from the thread that reads a JPEG's scans to the one that turns them into
// pixels, so that the inverse DCT and colour work of early rows overlaps decoding later ones.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "imaging/jpeg_coefficients.h"

namespace morva::imaging {

class BlockRowSupply {
 public:
  explicit BlockRowSupply(const JpegCoefficients& source);

  // Reading thread: makes rows up to source.finalBlockRows of every component available.
  void offerFinalRows();
  // Reading thread, after a successful read: makes every row available.
  void offerAllRows(JpegCoefficients& source);
  // Reading thread: no further rows come; rows not offered by now are never had.
  void close();

  // Assembling thread: waits for the row; nullptr if it was never offered.
  const std::int16_t* row(int component, std::uint32_t row);

 private:
  template <class Fetch>
  void offer(const std::array<std::uint32_t, 3>& counts, Fetch fetch);

  const JpegCoefficients& source_;
  // Written by the reading thread before it publishes the count that covers them.
  std::vector<std::vector<const std::int16_t*>> rows_;
  std::mutex mutex_;
  std::condition_variable offered_;
  std::array<std::uint32_t, 3> available_{};  // per component; guarded by mutex_
  bool closed_ = false;                       // guarded by mutex_
  std::array<std::uint32_t, 3> published_{};  // the reading thread's copy of available_
};

}  // namespace morva::imaging
