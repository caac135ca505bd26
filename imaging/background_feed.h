// Hands finished pieces of a buffer to a consumer on a thread of its own, so that work on the
// bytes (a digest) runs while later bytes are still being made.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <thread>

#include "imaging/decoded_picture.h"

namespace morva::imaging {

class BackgroundFeed {
 public:
  explicit BackgroundFeed(const PixelConsumer& consumer);
  // Returns once the consumer has had every handed piece, so their bytes may then be freed.
  ~BackgroundFeed();
  BackgroundFeed(const BackgroundFeed&) = delete;
  BackgroundFeed& operator=(const BackgroundFeed&) = delete;

  // The bytes must stay unchanged until the feed is destroyed.
  void hand(std::span<const std::uint8_t> bytes);

 private:
  void consumeUntilClosed();

  const PixelConsumer& consumer_;
  std::mutex mutex_;
  std::condition_variable handed_;
  std::deque<std::span<const std::uint8_t>> pending_;
  bool closed_ = false;
  std::jthread thread_;  // last: starts once the members above exist
};

}  // namespace morva::imaging
