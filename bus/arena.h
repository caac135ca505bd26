#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "bus/rms_lock.h"

// The bus keeps all its state in one private 4 MB arena of 4096-byte pages.
// Nothing stored in the arena holds a machine address: pages are named by
// index and smaller blocks by 32-bit handles.
namespace rms {

inline constexpr std::uint32_t PageSize = 4096;
inline constexpr std::uint32_t TotalPages = 1024;
inline constexpr std::uint32_t CommitStepPages = 16;    // commit granularity, 64 KB
inline constexpr std::uint32_t RootMagic = 0x52734D52;  // "RMsR"
inline constexpr std::uint32_t SizeClasses = 16;
inline constexpr std::uint32_t ChooseClassByLength = 0;

// Block reference: bits 31..16 page index, 15..12 size class, 11..0 the
// block's offset in its page with the stored length in the bits below the
// block size (0 there meaning a full block). 0 is no block.
using RMsHandle = std::uint32_t;

// A queued event: low word the tag's handle, high word the data's (0 = none).
using RMsItem = std::uint64_t;

constexpr RMsItem make_item(RMsHandle tag, RMsHandle data) { return static_cast<RMsItem>(data) << 32 | tag; }
constexpr RMsHandle item_tag(RMsItem item) { return static_cast<RMsHandle>(item); }
constexpr RMsHandle item_data(RMsItem item) { return static_cast<RMsHandle>(item >> 32); }

constexpr std::uint32_t handle_page(RMsHandle handle) { return handle >> 16; }
constexpr std::uint32_t handle_class(RMsHandle handle) { return (handle >> 12) & 0xF; }

// Bytes per block of each size class; class 0 decodes as a whole page.
inline constexpr std::array<std::uint32_t, SizeClasses> BlockSizes{4096, 4,    8,    16,   32, 64, 128, 256,
                                                                   512,  1024, 2048, 4096, 4,  8,  8,   4096};

constexpr std::uint32_t block_size(std::uint32_t sizeClass) { return BlockSizes[sizeClass & 0xF]; }

// Page 0 of the arena. Every field after the lock is guarded by it.
struct RMsRoot {
  std::uint32_t magic = RootMagic;
  RMsLock lock;
  std::uint32_t totalPages = 0;
  std::uint32_t committedPages = 0;
  std::uint32_t nextNeverUsedPage = 0;
  std::uint32_t freePageHead = 0;  // LIFO list threaded through the free pages' first words
  std::uint32_t firstQueue = 0;    // queues in delivery order
  std::uint32_t lastQueue = 0;
  std::array<RMsHandle, SizeClasses> freeBlockHeads{};
};

static_assert(offsetof(RMsRoot, lock) == 4);
static_assert(offsetof(RMsRoot, totalPages) == 16);
static_assert(offsetof(RMsRoot, committedPages) == 20);
static_assert(offsetof(RMsRoot, nextNeverUsedPage) == 24);
static_assert(offsetof(RMsRoot, freePageHead) == 28);
static_assert(offsetof(RMsRoot, firstQueue) == 32);
static_assert(offsetof(RMsRoot, lastQueue) == 36);
static_assert(offsetof(RMsRoot, freeBlockHeads) == 40);
static_assert(sizeof(RMsRoot) == 104);

// One reserved region with its page and block allocators. The process-wide
// instance is made by rms::initialize and never unmapped; others may exist
// on their own.
class Arena {
 public:
  // Reserves the region and commits the first 64 KB; throws
  // std::runtime_error naming the call that failed. Tests that need a full
  // arena quickly hand out fewer pages: a multiple of 16 up to TotalPages,
  // else std::invalid_argument.
  explicit Arena(std::uint32_t pages = TotalPages);
  ~Arena();
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  RMsRoot& root() const { return *root_; }
  std::byte* page_address(std::uint32_t page) const { return base_ + std::size_t{page} * PageSize; }
  // Whether the page lies in committed memory; lock-free.
  bool is_committed(std::uint32_t page) const { return page < committedPages_.load(std::memory_order_acquire); }

  // 0 when every page is in use or committing more memory fails.
  std::uint32_t alloc_page();
  // Throws std::invalid_argument for a page that is not a whole page in use.
  void free_page(std::uint32_t page);
  // Class 0 picks the smallest of classes 1-11 that holds the length.
  // 0 when no page is left; std::invalid_argument for a class above 15 and
  // std::length_error for a length of 0 or beyond the block size.
  RMsHandle alloc_block(std::uint32_t sizeClass, std::uint32_t length);
  // Throws std::invalid_argument for a handle that does not name a block.
  void free_block(RMsHandle handle);
  // Frees the tag block and the data block, if any, under one lock hold.
  void free_item(RMsItem item);
  // The block's bytes with their stored length; lock-free, as only the
  // holder of a handle reads its block. std::out_of_range for a handle
  // outside the committed pages.
  std::span<std::byte> block_address(RMsHandle handle) const;

 private:
  enum PageUse : std::uint8_t { Unused = 0, WholePage = 1, BlocksOfClass0 = 16 };

  bool commit(std::uint32_t firstPage, std::uint32_t pages);
  RMsHandle pop_block(std::uint32_t sizeClass);
  bool is_allocated_block(RMsHandle handle) const;
  void push_block(RMsHandle handle);

  std::byte* base_ = nullptr;
  RMsRoot* root_ = nullptr;
  // What each page is used for, kept outside the arena so that bad page
  // indices and handles are refused instead of corrupting the lists.
  std::array<std::uint8_t, TotalPages> pageUse_{};
  // The root's committed count, readable without the root lock.
  std::atomic<std::uint32_t> committedPages_{0};
};

// Sets up the process-wide arena; runs once, before any other bus operation.
// Throws std::runtime_error "rms::initialize failed in ..." when the region
// cannot be had, std::logic_error when the bus is already initialised. The
// page count is for tests, as for the Arena constructor.
void initialize(std::uint32_t pages = TotalPages);

// The process-wide arena; std::logic_error before rms::initialize.
Arena& arena();

std::uint32_t alloc_page();
void free_page(std::uint32_t page);
RMsHandle alloc_block(std::uint32_t sizeClass, std::uint32_t length);
void free_block(RMsHandle handle);
void free_item(RMsItem item);
std::span<std::byte> block_address(RMsHandle handle);

}  // namespace rms
