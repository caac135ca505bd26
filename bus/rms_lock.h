#pragma once

#include <sched.h>

#include <atomic>
#include <cstdint>

namespace rms {

// Recursive spin lock owned by a kernel thread id. It never sleeps in the
// kernel: a waiter watches the lock for a moment, then yields the processor
// between tries. The three words are a fixed layout because the lock lives
// inside the bus root page; the same record also guards maps outside the
// bus. Usable with std::lock_guard.
struct RMsLock {
  std::uint32_t freeMarker = 0;  // the owner value of a free lock, always 0
  std::atomic<std::uint32_t> owner{0};
  std::uint32_t depth = 0;  // nested acquisitions by the owner

  void lock();
  // Throws std::logic_error when the calling thread does not hold the lock.
  void unlock();
  bool held_by_caller() const;
};

static_assert(sizeof(RMsLock) == 12);

// The calling thread's kernel id; never 0.
std::uint32_t current_thread_id();

// How the bus's spin locks wait: tryTake is called until it succeeds, first
// in a row, then with a processor yield before each try. Holds last a few
// list operations, so they mostly end within the first tries; a yield may
// hand the processor to another program for a whole time slice.
template <class TryTake>
void spin_until(TryTake tryTake) {
  constexpr int TriesBeforeYielding = 1024;
  for (int tries = 0; !tryTake(); ++tries)
    if (tries >= TriesBeforeYielding) ::sched_yield();
}

}  // namespace rms
