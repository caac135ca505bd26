/*
 * Memory for secrets comes in whole pages: each request is rounded up, mapped anonymously,
 * excluded from core dumps and locked. Single pages are wiped on return and kept in a stack of up
 * to 64 spares, so the next one-page request skips mapping and locking. A failed lock does not
 * fail the allocation. The first failure is recorded in a mutex-guarded record and told to the
 * report callback, whether the callback is set before or after the failure.
 */
#include "engine/locked_memory.h"

#include <fmt/format.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <mutex>
#include <new>

namespace morva {
namespace {

// A zero-byte request still takes one page; with 4096-byte pages, 5000 bytes rounds to 8192.
std::size_t pageRounded(std::size_t bytes) {
  static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return bytes == 0 ? page : (bytes + page - 1) / page * page;
}

// Both noteShortfall and setLockShortfallReport change this record under its mutex; told keeps the
// report to one call.
struct ShortfallReport {
  std::mutex mutex;
  std::function<void(const std::string&)> report;
  bool happened = false;
  bool told = false;
};

ShortfallReport& shortfallReport() {
  static ShortfallReport shortfall;
  return shortfall;
}

std::string shortfallText() {
  struct rlimit limit {};
  ::getrlimit(RLIMIT_MEMLOCK, &limit);
  return fmt::format(
      "Key material could not be locked in memory: the limit of locked memory (RLIMIT_MEMLOCK, {} bytes) is too "
      "small, so keys and PINs may be written to swap",
      limit.rlim_cur);
}

// Caller holds the mutex; reports only when a failure happened, a callback is set, and nothing was
// told yet.
void tellShortfall(ShortfallReport& shortfall) {
  if (shortfall.told || !shortfall.happened || !shortfall.report) return;
  shortfall.told = true;
  shortfall.report(shortfallText());
}

// The atomic exchange lets only the first failing allocation take the mutex; later failures return
// at once.
void noteShortfall() {
  static std::atomic<bool> noted{false};
  if (noted.exchange(true)) return;
  ShortfallReport& shortfall = shortfallReport();
  std::lock_guard lock(shortfall.mutex);
  shortfall.happened = true;
  tellShortfall(shortfall);
}

// Single pages given back, wiped and still locked, for the next small
// secret: a PIN or an argument is made for every file operation, and
// mapping and locking a page costs tens of microseconds.
class SparePages {
 public:
  void* take() {
    std::lock_guard lock(mutex_);
    // Last in, first out; null when no spare page is left, and the caller then maps a fresh one.
    return count_ == 0 ? nullptr : pages_[--count_];
  }
  bool keep(void* page) {
    std::lock_guard lock(mutex_);
    // With all 64 slots taken the caller unmaps the page instead.
    if (count_ == pages_.size()) return false;
    pages_[count_++] = page;
    return true;
  }

 private:
  std::mutex mutex_;
  std::array<void*, 64> pages_{};
  std::size_t count_ = 0;
};

SparePages& sparePages() {
  static SparePages spare;
  return spare;
}

}  // namespace

void* allocateLockedPages(std::size_t bytes) {
  const std::size_t size = pageRounded(bytes);
  // Only one-page requests reuse a spare page.
  if (size == pageRounded(1))
    if (void* page = sparePages().take()) return page;
  void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  ::madvise(memory, size, MADV_DONTDUMP);
  // The memory is still returned, just unlocked.
  if (::mlock(memory, size) != 0) noteShortfall();
  return memory;
}

void freeLockedPages(void* memory, std::size_t bytes) noexcept {
  const std::size_t size = pageRounded(bytes);
  ::explicit_bzero(memory, size);
  // The page is wiped before it is kept, so spares hold zeros and keep whatever lock they had.
  if (size == pageRounded(1) && sparePages().keep(memory)) return;
  ::munlock(memory, size);
  ::munmap(memory, size);
}

void setLockShortfallReport(std::function<void(const std::string&)> report) {
  ShortfallReport& shortfall = shortfallReport();
  std::lock_guard lock(shortfall.mutex);
  shortfall.report = std::move(report);
  tellShortfall(shortfall);
}

}  // namespace morva
