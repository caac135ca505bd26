// The feed that hands finished rows to a consumer thread: order, and nothing left in flight
// once it is gone (the rows' buffer is freed right after).
#include "imaging/background_feed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace morva::test {
namespace {

TEST(BackgroundFeed, ConsumesEveryPieceInOrderBeforeItIsDestroyed) {
  std::vector<std::uint8_t> bytes(5000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  std::vector<std::uint8_t> seen;
  const imaging::PixelConsumer consumer = [&seen](std::span<const std::uint8_t> piece) {
    std::this_thread::sleep_for(std::chrono::microseconds(50));  // slower than the hands
    seen.insert(seen.end(), piece.begin(), piece.end());
  };
  {
    imaging::BackgroundFeed feed(consumer);
    for (std::size_t at = 0; at < bytes.size(); at += 37) {
      feed.hand(std::span(bytes).subspan(at, std::min<std::size_t>(37, bytes.size() - at)));
    }
    feed.hand({});
  }
  EXPECT_EQ(seen, bytes);
}

}  // namespace
}  // namespace morva::test
