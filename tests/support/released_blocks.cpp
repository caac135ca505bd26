#include "released_blocks.h"

#include <malloc.h>
#include <string.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <stdexcept>

namespace morva::test {
namespace {

// Static, so that a thread still inspecting as a watch ends reads no freed memory.
char pattern[256];
std::atomic<std::size_t> patternSize{0};  // 0 while no watch is on
std::atomic<std::size_t> blocksFound{0};

void inspect(void* block) {
  const std::size_t size = patternSize.load(std::memory_order_acquire);
  if (size == 0 || !block) return;
  if (::memmem(block, ::malloc_usable_size(block), pattern, size)) blocksFound.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

ReleasedBlockWatch::ReleasedBlockWatch(std::string_view text) {
  if (text.empty() || text.size() > sizeof(pattern)) throw std::invalid_argument("pattern of 1 to 256 bytes");
  ::memcpy(pattern, text.data(), text.size());
  blocksFound = 0;
  patternSize.store(text.size(), std::memory_order_release);
}

ReleasedBlockWatch::~ReleasedBlockWatch() { patternSize.store(0, std::memory_order_release); }

std::size_t ReleasedBlockWatch::blocksHoldingPattern() const { return blocksFound.load(); }

}  // namespace morva::test

// Every form but the aligned ones, so that a sanitizer sees malloc and free
// on both sides of each block.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }

void* operator new(std::size_t size) {
  if (void* block = operator new(size, std::nothrow)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }

void operator delete(void* block) noexcept {
  morva::test::inspect(block);
  std::free(block);
}
void operator delete[](void* block) noexcept { operator delete(block); }
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }
void operator delete[](void* block, std::size_t) noexcept { operator delete(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { operator delete(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { operator delete(block); }
