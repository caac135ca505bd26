#pragma once

// The in-arena layout of a queue and the helpers that the publishing and
// receiving sides share. Not part of the bus's public interface.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "bus/arena.h"

namespace rms {

inline constexpr std::uint32_t QueueMagic = 0x51734D52;  // "RMsQ"
inline constexpr std::uint32_t QueueClosedFlag = 1u;
inline constexpr std::uint32_t QueueReleasedFlag = 1u << 31;
inline constexpr std::int32_t InlineSlots = 19;
inline constexpr std::int32_t SlotsPerOverflowPage = PageSize / sizeof(RMsItem);

// One queue page. Slots 0..18 are inline; slot n >= 19 lives in overflow
// page (n - 19) / 512 at slot (n - 19) % 512. The overflow table runs to the
// end of the page, so its length follows from the fixed fields before it.
template <std::size_t OverflowEntries>
struct QueueLayout {
  std::atomic<std::uint32_t> magic{QueueMagic};  // swapped to 0 by whoever tears the queue down
  std::atomic<std::uint32_t> itemLock{0};        // test-and-set: guards slots and indices
  std::atomic<std::int32_t> available{0};        // pushed and not yet claimed by a receiver
  std::condition_variable condition;             // signalled when available rises
  std::mutex mutex;                              // guards waits on available
  RMsHandle pattern = 0;                         // compiled tag pattern
  std::atomic<std::uint32_t> stateFlags{0};      // QueueClosedFlag, QueueReleasedFlag
  std::int32_t readIndex = 0;
  std::int32_t writeIndex = 0;
  std::int32_t overflowPageCount = 0;
  std::uint32_t previousQueue = 0;  // neighbours in delivery order, guarded by the root lock
  std::uint32_t nextQueue = 0;
  std::array<RMsItem, InlineSlots> inlineSlots{};
  std::array<std::uint16_t, OverflowEntries> overflowTable{};
};

inline constexpr std::size_t OverflowPageLimit =
    (PageSize - offsetof(QueueLayout<1>, overflowTable)) / sizeof(std::uint16_t);

using RMsQueue = QueueLayout<OverflowPageLimit>;
static_assert(sizeof(RMsQueue) <= PageSize);

inline RMsQueue& queue_at(const Arena& arena, std::uint32_t page) {
  return *reinterpret_cast<RMsQueue*>(arena.page_address(page));
}

// The queue on a page, or nullptr when the page does not hold a live queue.
inline RMsQueue* live_queue(const Arena& arena, std::uint32_t page) {
  if (page == 0 || !arena.is_committed(page)) return nullptr;
  RMsQueue& queue = queue_at(arena, page);
  return queue.magic.load(std::memory_order_acquire) == QueueMagic ? &queue : nullptr;
}

// Slot storage for an index whose overflow page is attached.
inline RMsItem& slot(const Arena& arena, RMsQueue& queue, std::int32_t index) {
  if (index < InlineSlots) return queue.inlineSlots[static_cast<std::size_t>(index)];
  const std::int32_t n = index - InlineSlots;
  std::byte* page = arena.page_address(queue.overflowTable[static_cast<std::size_t>(n / SlotsPerOverflowPage)]);
  return reinterpret_cast<RMsItem*>(page)[n % SlotsPerOverflowPage];
}

// Takes a queue's item lock, waiting for it as the root lock does.
inline void lock_items(RMsQueue& queue) {
  spin_until([&queue] {
    return queue.itemLock.load(std::memory_order_relaxed) == 0 &&
           queue.itemLock.exchange(1, std::memory_order_acquire) == 0;
  });
}

inline void unlock_items(RMsQueue& queue) { queue.itemLock.store(0, std::memory_order_release); }

// Holds a queue's item lock.
class ItemLockGuard {
 public:
  explicit ItemLockGuard(RMsQueue& queue) : queue_(queue) { lock_items(queue_); }
  ~ItemLockGuard() { unlock_items(queue_); }
  ItemLockGuard(const ItemLockGuard&) = delete;
  ItemLockGuard& operator=(const ItemLockGuard&) = delete;

 private:
  RMsQueue& queue_;
};

// Wakes the publishers that wait for room (publish_group_paced): called
// after anything that may make room or end a wait, that is a receive that
// freed its event, a close and a teardown. Costs one atomic load while no
// publisher waits.
void announce_room();

}  // namespace rms
