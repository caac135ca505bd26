/*
 * Tests of RMsLock, a reentrant lock that records its owning thread id and a depth. The owner can
 * lock again, only the owner may unlock, and other threads get the lock only after as many unlocks
 * as locks. The last test checks that a forked child gets its own thread id and not the parent's.
 */
#include "bus/rms_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(RMsLock, OwnerReentersAndFreesAfterAsManyReleases) {
  rms::RMsLock lock;
  lock.lock();
  lock.lock();
  EXPECT_EQ(lock.owner.load(), rms::current_thread_id());
  // Two locks by the same thread give depth 2 with a single owner.
  EXPECT_EQ(lock.depth, 2u);
  lock.unlock();
  EXPECT_TRUE(lock.held_by_caller());
  lock.unlock();
  EXPECT_EQ(lock.owner.load(), 0u);
  EXPECT_EQ(lock.depth, 0u);
}

TEST(RMsLock, OtherThreadWaitsUntilFullyReleased) {
  rms::RMsLock lock;
  lock.lock();
  lock.lock();
  std::atomic<bool> acquired{false};
  std::thread other([&] {
    std::lock_guard guard(lock);
    acquired = true;
  });
  lock.unlock();
  // After one of the two unlocks, the other thread must still be blocked.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(acquired.load());
  lock.unlock();
  other.join();
  EXPECT_TRUE(acquired.load());
}

TEST(RMsLock, ExcludesConcurrentHolders) {
  rms::RMsLock lock;
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int k = 0; k < 5000; ++k) {
        std::lock_guard outer(lock);
        // Each pass locks twice from the same thread; 4 threads × 5000 passes give 20000 only if
        // no increment is lost.
        std::lock_guard inner(lock);
        ++counter;
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(counter, 20000);
}

TEST(RMsLock, ReleaseWithoutHoldingIsRefused) {
  rms::RMsLock lock;
  EXPECT_THROW(lock.unlock(), std::logic_error);
  lock.lock();
  // A thread that does not own the lock is refused, and the owner keeps it.
  std::thread other([&] { EXPECT_THROW(lock.unlock(), std::logic_error); });
  other.join();
  EXPECT_TRUE(lock.held_by_caller());
  lock.unlock();
}

TEST(RMsLock, ForkedChildGoesByItsOwnThreadId) {
  rms::current_thread_id();  // known to the parent's thread before the fork
  const pid_t child = ::fork();
  // The child compares the id with its own gettid and exits with 0 only if they match.
  if (child == 0) ::_exit(rms::current_thread_id() == static_cast<std::uint32_t>(::gettid()) ? 0 : 1);
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
