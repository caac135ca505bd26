#include "bus/rms_lock.h"

#include <pthread.h>
#include <unistd.h>

#include <stdexcept>

namespace rms {
namespace {

// The kernel id is asked once per thread; a forked child asks again, since
// its only thread has an id of its own.
thread_local std::uint32_t cachedThreadId = 0;

void forget_thread_id_in_child() { cachedThreadId = 0; }

[[maybe_unused]] const bool forkHandlerInstalled = ::pthread_atfork(nullptr, nullptr, forget_thread_id_in_child) == 0;

}  // namespace

std::uint32_t current_thread_id() {
  if (cachedThreadId == 0) cachedThreadId = static_cast<std::uint32_t>(::gettid());
  return cachedThreadId;
}

void RMsLock::lock() {
  const std::uint32_t self = current_thread_id();
  if (owner.load(std::memory_order_relaxed) != self)
    spin_until([this, self] {
      std::uint32_t expected = freeMarker;
      return owner.load(std::memory_order_relaxed) == freeMarker &&
             owner.compare_exchange_weak(expected, self, std::memory_order_acquire, std::memory_order_relaxed);
    });
  ++depth;
}

void RMsLock::unlock() {
  if (!held_by_caller() || depth == 0) throw std::logic_error("RMsLock released by a thread that does not hold it");
  if (--depth == 0) owner.store(freeMarker, std::memory_order_release);
}

bool RMsLock::held_by_caller() const { return owner.load(std::memory_order_relaxed) == current_thread_id(); }

}  // namespace rms
