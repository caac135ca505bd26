/*
 * Passes block-row pointers from the reading thread to the assembling thread. offer fetches rows
 * into rows_ without the lock, then publishes per-component counts under mutex_ and wakes the
 * waiter; row blocks until its row is published or close is called. Counts only grow, so
 * offerFinalRows during the read followed by offerAllRows afterwards fetches each row once.
 */
#include "imaging/block_row_supply.h"

#include <algorithm>

namespace morva::imaging {

BlockRowSupply::BlockRowSupply(const JpegCoefficients& source) : source_(source) {
  // One slot per block row of each component, so offer can fill rows by index without growing the
  // vector.
  for (int c = 0; c < source.componentCount(); ++c) rows_.emplace_back(source.blocksHigh(c));
}

template <class Fetch>
void BlockRowSupply::offer(const std::array<std::uint32_t, 3>& counts, Fetch fetch) {
  bool more = false;
  for (std::size_t c = 0; c < rows_.size(); ++c) {
    // Starting at published_ skips rows already handed over; these writes come before the locked
    // publish, which is what makes them visible to row.
    for (std::uint32_t r = published_[c]; r < counts[c]; ++r) rows_[c][r] = fetch(static_cast<int>(c), r);
    more = more || counts[c] > published_[c];
  }
  if (!more) return;
  {
    const std::lock_guard lock(mutex_);
    for (std::size_t c = 0; c < rows_.size(); ++c) published_[c] = available_[c] = std::max(counts[c], published_[c]);
  }
  offered_.notify_one();
}

void BlockRowSupply::offerFinalRows() {
  std::array<std::uint32_t, 3> counts{};
  for (std::size_t c = 0; c < rows_.size(); ++c) counts[c] = source_.finalBlockRows(static_cast<int>(c));
  offer(counts, [this](int c, std::uint32_t r) { return source_.finalBlockRow(c, r); });
}

void BlockRowSupply::offerAllRows(JpegCoefficients& source) {
  std::array<std::uint32_t, 3> counts{};
  for (std::size_t c = 0; c < rows_.size(); ++c) counts[c] = static_cast<std::uint32_t>(rows_[c].size());
  offer(counts, [&source](int c, std::uint32_t r) { return source.blockRow(c, r); });
}

void BlockRowSupply::close() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
  }
  offered_.notify_one();
}

const std::int16_t* BlockRowSupply::row(int component, std::uint32_t row) {
  const auto c = static_cast<std::size_t>(component);
  std::unique_lock lock(mutex_);
  // A published row returns at once; after close, a row never published gives nullptr instead of
  // waiting forever.
  offered_.wait(lock, [&] { return closed_ || row < available_[c]; });
  return row < available_[c] ? rows_[c][row] : nullptr;
}

}  // namespace morva::imaging
