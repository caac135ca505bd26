/*
 * Carves one reserved 4 MB region into pages and power-of-two blocks: page 0 holds the RMsRoot,
 * whose lock guards the free lists, while the Arena object keeps each page's use and an atomic
 * committed count outside the region. Memory is committed 16 pages at a time as never-used pages
 * run out, and freed pages and blocks go on LIFO lists threaded through their own first words.
 * Block handles carry a stored length in their offset bits, which pop_block, push_block and
 * block_address mask back off.
 */
#include "bus/arena.h"

#include <sys/mman.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>

namespace rms {
namespace {

// The whole 4 MB is reserved whatever page count the constructor gets; only totalPages limits how
// much of it is committed.
constexpr std::size_t RegionBytes = std::size_t{TotalPages} * PageSize;

std::uint32_t load_word(const std::byte* at) {
  std::uint32_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

void store_word(std::byte* at, std::uint32_t word) { std::memcpy(at, &word, sizeof word); }

// Page 3, class 2, offset 8 packs to 0x00032008.
constexpr RMsHandle make_handle(std::uint32_t page, std::uint32_t sizeClass, std::uint32_t offset) {
  return page << 16 | sizeClass << 12 | offset;
}

// Smallest class from 1 to 10 whose block holds the length: 100 bytes gives class 6 (128 bytes),
// and anything over 2048 falls to class 11, a whole 4096-byte block.
constexpr std::uint32_t class_for_length(std::uint32_t length) {
  for (std::uint32_t k = 1; k <= 10; ++k)
    if (block_size(k) >= length) return k;
  return 11;
}

std::string hex(std::uint32_t value) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text = "0x";
  for (int shift = 28; shift >= 0; shift -= 4) text += digits[(value >> shift) & 0xF];
  return text;
}

std::atomic<Arena*> processArena{nullptr};

}  // namespace

Arena::Arena(std::uint32_t pages) {
  if (pages < CommitStepPages || pages > TotalPages || pages % CommitStepPages != 0)
    throw std::invalid_argument("rms::initialize: an arena of " + std::to_string(pages) +
                                " pages; a multiple of 16 up to 1024 is needed");
  void* region = ::mmap(nullptr, RegionBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (region == MAP_FAILED) throw std::runtime_error("rms::initialize failed in ::mmap()");
  base_ = static_cast<std::byte*>(region);
  if (!commit(0, 1)) {
    ::munmap(region, RegionBytes);
    throw std::runtime_error("rms::initialize failed in ::mprotect()");
  }
  root_ = new (base_) RMsRoot{};
  if (!commit(0, CommitStepPages)) {
    ::munmap(region, RegionBytes);
    throw std::runtime_error("rms::initialize failed in RMsRoot:Initialize()");
  }
  root_->totalPages = pages;
  root_->committedPages = CommitStepPages;
  // Page 0 is the root and is never handed out, which lets 0 mean no page in alloc_page's result
  // and at the end of the free page list.
  root_->nextNeverUsedPage = 1;
  // Published only after the root is set up, so lock-free is_committed readers see only pages
  // already made writable.
  committedPages_.store(CommitStepPages, std::memory_order_release);
}

Arena::~Arena() { ::munmap(base_, RegionBytes); }

bool Arena::commit(std::uint32_t firstPage, std::uint32_t pages) {
  return ::mprotect(page_address(firstPage), std::size_t{pages} * PageSize, PROT_READ | PROT_WRITE) == 0;
}

std::uint32_t Arena::alloc_page() {
  std::lock_guard guard(root_->lock);
  RMsRoot& root = *root_;
  std::uint32_t page = root.freePageHead;
  if (page != 0) {
    root.freePageHead = load_word(page_address(page));
  } else {
    // With 32 pages, pages 1 to 15 come from the first commit, page 16 commits pages 16 to 31, and
    // after page 31 the next call returns 0 unless a page was freed.
    if (root.nextNeverUsedPage == root.committedPages) {
      if (root.committedPages >= root.totalPages || !commit(root.nextNeverUsedPage, CommitStepPages)) return 0;
      root.committedPages += CommitStepPages;
      committedPages_.store(root.committedPages, std::memory_order_release);
    }
    page = root.nextNeverUsedPage++;
  }
  pageUse_[page] = WholePage;
  return page;
}

void Arena::free_page(std::uint32_t page) {
  std::lock_guard guard(root_->lock);
  // Unused and block pages fail the check, so freeing a page twice or freeing a block page throws
  // instead of corrupting the list.
  if (page == 0 || page >= TotalPages || pageUse_[page] != WholePage)
    throw std::invalid_argument("rms::free_page: page " + std::to_string(page) + " is not a page in use");
  pageUse_[page] = Unused;
  store_word(page_address(page), root_->freePageHead);
  root_->freePageHead = page;
}

RMsHandle Arena::alloc_block(std::uint32_t sizeClass, std::uint32_t length) {
  if (sizeClass >= SizeClasses)
    throw std::invalid_argument("rms::alloc_block: there is no size class " + std::to_string(sizeClass));
  const std::uint32_t k = sizeClass == ChooseClassByLength ? class_for_length(length) : sizeClass;
  const std::uint32_t size = block_size(k);
  if (length == 0 || length > size)
    throw std::length_error("rms::alloc_block: " + std::to_string(length) + " bytes do not fit a block of size class " +
                            std::to_string(k));
  std::lock_guard guard(root_->lock);
  const RMsHandle block = pop_block(k);
  // The length goes into the offset's low bits: 100 bytes in class 6 leaves 100 there, while a
  // full 128 bytes masks to 0, which block_address reads as the full size.
  return block == 0 ? 0 : block | (length & (size - 1));
}

// Takes the head of a class's free list, carving a fresh page when it is empty.
RMsHandle Arena::pop_block(std::uint32_t sizeClass) {
  const std::uint32_t size = block_size(sizeClass);
  RMsHandle& head = root_->freeBlockHeads[sizeClass];
  // An empty list gets a fresh page cut into blocks, each linking to the next by handle and the
  // last to 0; 16-byte blocks give 256 of them.
  if (head == 0) {
    const std::uint32_t page = alloc_page();
    if (page == 0) return 0;
    pageUse_[page] = static_cast<std::uint8_t>(BlocksOfClass0 + sizeClass);
    std::byte* start = page_address(page);
    for (std::uint32_t offset = 0; offset < PageSize; offset += size) {
      const std::uint32_t next = offset + size;
      store_word(start + offset, next < PageSize ? make_handle(page, sizeClass, next) : 0);
    }
    head = make_handle(page, sizeClass, 0);
  }
  // Heads pushed by push_block may still carry a stored length, which the mask drops before the
  // link at the block's offset is read.
  const RMsHandle block = head & ~(size - 1);
  head = load_word(page_address(handle_page(block)) + (block & 0xFFF));
  return block;
}

bool Arena::is_allocated_block(RMsHandle handle) const {
  const std::uint32_t page = handle_page(handle);
  return page != 0 && page < TotalPages && pageUse_[page] == BlocksOfClass0 + handle_class(handle);
}

void Arena::free_block(RMsHandle handle) {
  std::lock_guard guard(root_->lock);
  if (!is_allocated_block(handle))
    throw std::invalid_argument("rms::free_block: " + hex(handle) + " is not a block in use");
  push_block(handle);
}

void Arena::free_item(RMsItem item) {
  std::lock_guard guard(root_->lock);
  const RMsHandle tag = item_tag(item);
  const RMsHandle data = item_data(item);
  const auto check = [this](RMsHandle handle) {
    if (!is_allocated_block(handle))
      throw std::invalid_argument("rms::free_item: " + hex(handle) + " is not a block in use");
  };
  // Both handles are checked before either is pushed, so a bad data handle throws with the tag
  // block still allocated rather than half freeing the item.
  check(tag);
  if (data != 0) check(data);
  push_block(tag);
  if (data != 0) push_block(data);
}

// Puts an allocated block at the head of its class's free list. The block
// is wiped first: event texts, a binding's PIN among them, do not outlive
// their delivery in the arena.
void Arena::push_block(RMsHandle handle) {
  const std::uint32_t sizeClass = handle_class(handle);
  const std::uint32_t offset = handle & 0xFFF & ~(block_size(sizeClass) - 1);
  RMsHandle& head = root_->freeBlockHeads[sizeClass];
  std::byte* const block = page_address(handle_page(handle)) + offset;
  std::memset(block, 0, block_size(sizeClass));
  store_word(block, head);
  head = handle;
}

std::span<std::byte> Arena::block_address(RMsHandle handle) const {
  const std::uint32_t page = handle_page(handle);
  if (page == 0 || !is_committed(page))
    throw std::out_of_range("rms::block_address: " + hex(handle) + " lies outside the arena's memory");
  const std::uint32_t size = block_size(handle_class(handle));
  const std::uint32_t bits = handle & 0xFFF;
  const std::uint32_t length = bits & (size - 1);
  // Offset 128 with length 100 in class 6 is stored as 0xE4: masking with 127 gives 100, and the
  // remaining bits give 128.
  return {page_address(page) + (bits & ~(size - 1)), length == 0 ? size : length};
}

void initialize(std::uint32_t pages) {
  // The mutex keeps two first calls from both building an arena; the arena it stores is never
  // deleted.
  static std::mutex once;
  std::lock_guard guard(once);
  if (processArena.load(std::memory_order_acquire) != nullptr)
    throw std::logic_error("rms::initialize: the bus is already initialised");
  processArena.store(new Arena(pages), std::memory_order_release);
}

Arena& arena() {
  Arena* instance = processArena.load(std::memory_order_acquire);
  if (instance == nullptr) throw std::logic_error("rms: the bus is not initialised");
  return *instance;
}

std::uint32_t alloc_page() { return arena().alloc_page(); }
void free_page(std::uint32_t page) { arena().free_page(page); }
RMsHandle alloc_block(std::uint32_t sizeClass, std::uint32_t length) { return arena().alloc_block(sizeClass, length); }
void free_block(RMsHandle handle) { arena().free_block(handle); }
void free_item(RMsItem item) { arena().free_item(item); }
std::span<std::byte> block_address(RMsHandle handle) { return arena().block_address(handle); }

}  // namespace rms
