/*
 * Runs a consumer on its own thread. hand queues spans under the mutex and wakes that thread,
 * which calls the consumer on each span in turn with the lock released. The destructor marks the
 * feed closed, waits for the queue to drain, then joins.
 */
#include "imaging/background_feed.h"

namespace morva::imaging {

BackgroundFeed::BackgroundFeed(const PixelConsumer& consumer)
    : consumer_(consumer), thread_([this] { consumeUntilClosed(); }) {}

BackgroundFeed::~BackgroundFeed() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
  }
  handed_.notify_one();
  thread_.join();
}

void BackgroundFeed::hand(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  {
    const std::lock_guard lock(mutex_);
    // Only the span is queued, so the caller's bytes must outlive their consumption.
    pending_.push_back(bytes);
  }
  handed_.notify_one();
}

void BackgroundFeed::consumeUntilClosed() {
  std::unique_lock lock(mutex_);
  for (;;) {
    handed_.wait(lock, [this] { return closed_ || !pending_.empty(); });
    // A closed feed still consumes every queued span before the thread returns.
    if (pending_.empty()) return;  // closed and drained
    const std::span<const std::uint8_t> bytes = pending_.front();
    pending_.pop_front();
    // Unlocking during the call lets hand queue more spans meanwhile.
    lock.unlock();
    consumer_(bytes);
    lock.lock();
  }
}

}  // namespace morva::imaging
