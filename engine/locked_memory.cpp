#include "engine/locked_memory.h"

#include <fmt/format.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <new>

namespace morva {
namespace {

std::size_t pageRounded(std::size_t bytes) {
  static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return bytes == 0 ? page : (bytes + page - 1) / page * page;
}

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

void tellShortfall(ShortfallReport& shortfall) {
  if (shortfall.told || !shortfall.happened || !shortfall.report) return;
  shortfall.told = true;
  shortfall.report(shortfallText());
}

void noteShortfall() {
  static std::atomic<bool> noted{false};
  if (noted.exchange(true)) return;
  ShortfallReport& shortfall = shortfallReport();
  std::lock_guard lock(shortfall.mutex);
  shortfall.happened = true;
  tellShortfall(shortfall);
}

}  // namespace

void* allocateLockedPages(std::size_t bytes) {
  const std::size_t size = pageRounded(bytes);
  void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  ::madvise(memory, size, MADV_DONTDUMP);
  if (::mlock(memory, size) != 0) noteShortfall();
  return memory;
}

void freeLockedPages(void* memory, std::size_t bytes) noexcept {
  const std::size_t size = pageRounded(bytes);
  ::explicit_bzero(memory, size);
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
