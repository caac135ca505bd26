#pragma once

// Which queues accept a tag, remembered for recently published tags, so
// that publishing a known tag tests one bit per queue instead of matching
// every queue's pattern. Internal to the bus; guarded by the root lock.

#include <array>
#include <bitset>
#include <cstdint>
#include <string_view>

#include "bus/arena.h"

namespace rms {

// A set of queues by page index.
using QueueSet = std::bitset<TotalPages>;

class AcceptCache {
 public:
  // Tags up to this length are remembered; longer ones are matched each time.
  static constexpr std::size_t MaxTagBytes = 48;

  // The queues that accept the tag, or nullptr when it is not remembered.
  // A remembered tag was valid UTF-8.
  const QueueSet* find(std::string_view tag) const;
  // Remembers the queues that accept a valid UTF-8 tag, dropping whichever
  // tag shared its place.
  void remember(std::string_view tag, const QueueSet& accepting);
  // Called whenever a queue joins the queue list. A queue that leaves
  // needs nothing: delivery looks only at the queues in the list, and a
  // new queue on the same page joins again.
  void forget_all() { ++generation_; }

 private:
  static constexpr std::size_t Entries = 64;

  struct Entry {
    std::uint64_t generation = 0;  // valid while equal to the cache's
    std::size_t length = 0;
    std::array<char, MaxTagBytes> tag{};
    QueueSet accepting;
  };

  static std::size_t place(std::string_view tag);

  std::array<Entry, Entries> entries_{};
  std::uint64_t generation_ = 1;
};

// The process-wide cache that belongs to the process-wide arena.
AcceptCache& accept_cache();

}  // namespace rms
