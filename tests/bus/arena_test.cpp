/*
 * Tests rms::Arena, covering these points: the root page's fixed words; pages committed sixteen at
 * a time and recycled last in, first out; size classes that carve pages into blocks; and handles
 * carrying page, class, offset and length. It also checks that freed blocks are wiped, that
 * refused calls leave the free lists untouched, and that the process-wide arena is shared.
 * Finally, it checks the errors reported when limits stop an arena from starting.
 */
#include "bus/arena.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "bus_test_support.h"

namespace {

// memcpy avoids an unaligned read. Because the wiping test passes page * PageSize plus an offset,
// the pages are read as one contiguous span starting at page 0.
std::uint32_t word_at(const rms::Arena& arena, std::size_t offset) {
  std::uint32_t word;
  std::memcpy(&word, arena.page_address(0) + offset, sizeof word);
  return word;
}

std::uint32_t offset_of(rms::RMsHandle handle) {
  // A handle is page << 16 | class << 12 | low bits, where the bits below the block size carry the
  // length, and masking them leaves the block's offset. Example: the second 16-byte block of class
  // 3 stores 16 | 0 and gives 16.
  return handle & 0xFFF & ~(rms::block_size(rms::handle_class(handle)) - 1);
}

class ArenaTest : public ::testing::Test {
 protected:
  rms::Arena arena;
};

TEST_F(ArenaTest, RootPageHoldsItsFieldsAtFixedOffsets) {
  EXPECT_EQ(std::memcmp(arena.page_address(0), "RMsR", 4), 0);
  for (std::size_t offset : {4, 8, 12, 28, 32, 36}) EXPECT_EQ(word_at(arena, offset), 0u) << offset;
  EXPECT_EQ(word_at(arena, 16), 1024u);
  EXPECT_EQ(word_at(arena, 20), 16u);
  EXPECT_EQ(word_at(arena, 24), 1u);
  for (std::size_t k = 0; k < 16; ++k) EXPECT_EQ(word_at(arena, 40 + 4 * k), 0u);
}

TEST_F(ArenaTest, PagesAreCommittedSixteenAtATimeWhenTheNeverUsedOnesRunOut) {
  // Page 0 is the root, so the first page handed out is 1; asking for page 16 commits the next
  // sixteen.
  EXPECT_EQ(arena.alloc_page(), 1u);
  for (std::uint32_t expected = 2; expected <= 15; ++expected) EXPECT_EQ(arena.alloc_page(), expected);
  EXPECT_EQ(arena.root().committedPages, 16u);
  EXPECT_EQ(arena.alloc_page(), 16u);
  EXPECT_EQ(arena.root().committedPages, 32u);
  std::memset(arena.page_address(31), 0xAB, rms::PageSize);  // committed: writable
}

TEST_F(ArenaTest, FullArenaReturnsZeroAndFreedPagesComeBackLastInFirstOut) {
  // Every page but the root is handed out, so no page is left for a new class page either, and 0
  // means none.
  for (std::uint32_t expected = 1; expected < rms::TotalPages; ++expected) ASSERT_EQ(arena.alloc_page(), expected);
  EXPECT_EQ(arena.alloc_page(), 0u);
  EXPECT_EQ(arena.alloc_block(3, 1), 0u);
  EXPECT_EQ(arena.root().committedPages, rms::TotalPages);
  arena.free_page(500);
  arena.free_page(7);
  EXPECT_EQ(arena.alloc_page(), 7u);
  EXPECT_EQ(arena.alloc_page(), 500u);
  EXPECT_EQ(arena.alloc_page(), 0u);
}

TEST(SmallArena, HandsOutOnlyItsPagesAndRefusesOddSizes) {
  rms::Arena small(32);
  EXPECT_EQ(small.root().totalPages, 32u);
  for (std::uint32_t expected = 1; expected < 32; ++expected) ASSERT_EQ(small.alloc_page(), expected);
  EXPECT_EQ(small.alloc_page(), 0u);
  EXPECT_EQ(small.root().committedPages, 32u);
  for (const std::uint32_t pages : {0u, 8u, 40u, rms::TotalPages + 16})
    EXPECT_THROW(rms::Arena{pages}, std::invalid_argument) << pages;
}

struct ClassChoice {
  std::uint32_t length;
  std::uint32_t expectedClass;
  std::uint32_t lengthBits;
};

TEST_F(ArenaTest, ClassZeroPicksTheSmallestBlockThatHoldsTheLength) {
  // The low bits store the length, with 0 standing for a length equal to the block size. For
  // example, 4 fills a class 1 block and stores 0, 5 needs class 2 and stores 5, and 2049 needs
  // class 11 and stores 2049.
  for (const ClassChoice& c : {ClassChoice{1, 1, 1}, ClassChoice{4, 1, 0}, ClassChoice{5, 2, 5}, ClassChoice{17, 4, 17},
                               ClassChoice{2048, 10, 0}, ClassChoice{2049, 11, 2049}, ClassChoice{4096, 11, 0}}) {
    const rms::RMsHandle handle = arena.alloc_block(0, c.length);
    EXPECT_EQ(rms::handle_class(handle), c.expectedClass) << c.length;
    EXPECT_EQ(handle & (rms::block_size(c.expectedClass) - 1) & 0xFFF, c.lengthBits) << c.length;
    EXPECT_EQ(arena.block_address(handle).size(), c.length);
  }
}

TEST_F(ArenaTest, TypedClassesHoldTheirValues) {
  const rms::RMsHandle int32Block = arena.alloc_block(12, 4);
  const rms::RMsHandle doubleBlock = arena.alloc_block(14, 8);
  EXPECT_EQ(rms::handle_class(int32Block), 12u);
  EXPECT_EQ(arena.block_address(int32Block).size(), 4u);
  EXPECT_EQ(arena.block_address(doubleBlock).size(), 8u);
  EXPECT_NE(rms::handle_page(int32Block), rms::handle_page(doubleBlock));  // a page serves one class
}

TEST_F(ArenaTest, FreshPageHandsOutBlocksInOrderAndFreedBlocksComeBackFirst) {
  const rms::RMsHandle first = arena.alloc_block(3, 16);
  const rms::RMsHandle second = arena.alloc_block(3, 16);
  EXPECT_EQ(rms::handle_page(first), rms::handle_page(second));
  EXPECT_EQ(offset_of(first), 0u);
  EXPECT_EQ(offset_of(second), 16u);
  arena.free_block(first);
  // The freed block is handed out before the unused rest of its page.
  EXPECT_EQ(arena.alloc_block(3, 16), first);
}

TEST_F(ArenaTest, FreedBlocksAreWipedBehindTheirLink) {
  const std::string secret = "PIN 482913 of a binding";
  const rms::RMsHandle earlier = arena.alloc_block(0, static_cast<std::uint32_t>(secret.size()));
  // Two blocks are freed so that the second one's first word holds a nonzero link to the first,
  // which shows the link survives the wipe.
  const rms::RMsHandle block = arena.alloc_block(0, static_cast<std::uint32_t>(secret.size()));
  std::memcpy(arena.block_address(block).data(), secret.data(), secret.size());
  arena.free_block(earlier);
  arena.free_block(block);
  const std::byte* bytes = arena.page_address(rms::handle_page(block)) + offset_of(block);
  EXPECT_EQ(word_at(arena, rms::handle_page(block) * std::size_t{rms::PageSize} + offset_of(block)), earlier);
  for (std::size_t at = 4; at < rms::block_size(rms::handle_class(block)); ++at)
    ASSERT_EQ(bytes[at], std::byte{0}) << at;
}

TEST_F(ArenaTest, ReusedBlockCarriesTheNewLength) {
  const rms::RMsHandle old = arena.alloc_block(3, 5);
  arena.free_block(old);
  const rms::RMsHandle reused = arena.alloc_block(0, 9);
  // A 16-byte class 3 block serves a class 0 request for 9, the smallest class that holds it. Only
  // the low four bits, the length, differ: 5 before, 9 now.
  EXPECT_EQ(reused & ~0xFu, old & ~0xFu);
  EXPECT_EQ(arena.block_address(reused).size(), 9u);
}

TEST_F(ArenaTest, ClassPageIsCarvedAgainOnlyWhenItsBlocksAreGone) {
  const rms::RMsHandle first = arena.alloc_block(11, 100);
  const rms::RMsHandle second = arena.alloc_block(11, 100);
  EXPECT_NE(rms::handle_page(first), rms::handle_page(second));
  // 4096 / 32 = 128 blocks fit one page, so the 129th needs a page never used before.
  for (int k = 0; k < 127; ++k) arena.alloc_block(4, 32);
  const std::uint32_t pagesBefore = arena.root().nextNeverUsedPage;
  arena.alloc_block(4, 32);  // the 128th block of 32 bytes still fits the first page
  EXPECT_EQ(arena.root().nextNeverUsedPage, pagesBefore);
  arena.alloc_block(4, 32);
  EXPECT_EQ(arena.root().nextNeverUsedPage, pagesBefore + 1);
}

TEST_F(ArenaTest, FreeItemReturnsBothBlocks) {
  const rms::RMsHandle tag = arena.alloc_block(1, 3);
  const rms::RMsHandle data = arena.alloc_block(13, 8);
  arena.free_item(rms::make_item(tag, data));
  EXPECT_EQ(arena.alloc_block(1, 3), tag);
  EXPECT_EQ(arena.alloc_block(13, 8), data);
}

TEST_F(ArenaTest, BadRequestsAreRefusedAndLeaveTheListsIntact) {
  const std::uint32_t wholePage = arena.alloc_page();
  const rms::RMsHandle block = arena.alloc_block(2, 8);
  const std::uint32_t blockPage = rms::handle_page(block);

  // Class 16 does not exist. A length of 0, one beyond 4096, 17 in 16-byte class 3, and 8 in class
  // 12, which holds 4, are each refused for their class.
  EXPECT_THROW(arena.alloc_block(16, 1), std::invalid_argument);
  EXPECT_THROW(arena.alloc_block(0, 0), std::length_error);
  EXPECT_THROW(arena.alloc_block(0, 4097), std::length_error);
  EXPECT_THROW(arena.alloc_block(3, 17), std::length_error);
  EXPECT_THROW(arena.alloc_block(12, 8), std::length_error);

  for (std::uint32_t page : {0u, blockPage, 900u, rms::TotalPages, 65535u})
    EXPECT_THROW(arena.free_page(page), std::invalid_argument) << page;
  arena.free_page(wholePage);
  EXPECT_THROW(arena.free_page(wholePage), std::invalid_argument);

  const rms::RMsHandle wrongClass = (block & ~0xF000u) | 3u << 12;
  // The refused handles are 0, a real block with its class field changed, and handles on a whole
  // page and on a page never handed out.
  for (rms::RMsHandle handle : {0u, wrongClass, wholePage << 16 | 1u << 12, 900u << 16 | 1u << 12})
    EXPECT_THROW(arena.free_block(handle), std::invalid_argument) << handle;
  // The item is refused as a whole: its valid block stays allocated, as the final checks show.
  EXPECT_THROW(arena.free_item(rms::make_item(block, wrongClass)), std::invalid_argument);

  EXPECT_THROW(arena.block_address(0), std::out_of_range);
  EXPECT_THROW(arena.block_address(900u << 16), std::out_of_range);  // not committed yet
  EXPECT_THROW(arena.block_address(2000u << 16), std::out_of_range);

  // The refused calls changed nothing: the lists still hand out what they held.
  EXPECT_EQ(arena.alloc_page(), wholePage);
  // block + 8 is the next 8-byte block on its page, so no refused call put the held block back on
  // its list.
  EXPECT_EQ(arena.alloc_block(2, 8), block + 8);
  EXPECT_EQ(arena.root().lock.owner.load(), 0u);
}

TEST(ProcessArena, StartsOnceAndOperationsUseIt) {
  rms::Arena& arena = bus_test::bus();
  // bus_test::bus() starts the process-wide arena once; a second rms::initialize throws
  // logic_error, and free functions such as rms::alloc_page act on that same arena.
  EXPECT_EQ(&rms::arena(), &arena);
  EXPECT_EQ(std::memcmp(arena.page_address(0), "RMsR", 4), 0);
  EXPECT_THROW(rms::initialize(), std::logic_error);
  const std::uint32_t page = rms::alloc_page();
  ASSERT_NE(page, 0u);
  rms::free_page(page);
  const rms::RMsHandle block = rms::alloc_block(0, 6);
  EXPECT_EQ(rms::block_address(block).size(), 6u);
  rms::free_block(block);
}

// Limits that make the region's reservation or commits fail in a child process.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

// A size from /proc/self/status, read without touching the heap so that the
// figure still holds when the limit is set.
long status_bytes(const char* key) {
  char text[8192] = {};
  const int fd = ::open("/proc/self/status", O_RDONLY);
  const ssize_t length = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  const char* line = length > 0 ? std::strstr(text, key) : nullptr;
  // Status sizes are in kB, hence the factor 1024; a missing key gives -1.
  return line == nullptr ? -1 : std::strtol(line + std::strlen(key), nullptr, 10) * 1024;
}

// Sets a limit from the current use plus headroom, then starts an arena and
// reports its error on stderr.
void start_arena_under_limit(int resource, const char* usageKey, long headroom) {
  const auto limit = static_cast<rlim_t>(status_bytes(usageKey) + headroom);
  const rlimit bound{limit, limit};
  ::setrlimit(resource, &bound);
  try {
    rms::Arena arena;
    std::fputs("started", stderr);
  } catch (const std::runtime_error& error) {
    std::fputs(error.what(), stderr);
  }
  // _exit with code 0 skips destructors and atexit handlers, so only the stderr text tells the
  // cases apart.
  std::fflush(stderr);
  ::_exit(0);
}

TEST(ArenaStartDeathTest, NamesTheCallThatFailed) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  // With 1 MiB of address space to spare, the test expects ::mmap to fail. With no data headroom,
  // it expects ::mprotect to fail. With two pages of headroom, it expects the step named
  // RMsRoot:Initialize to fail.
  EXPECT_EXIT(start_arena_under_limit(RLIMIT_AS, "VmSize:", 1 << 20), ::testing::ExitedWithCode(0),
              "rms::initialize failed in ::mmap\\(\\)");
  EXPECT_EXIT(start_arena_under_limit(RLIMIT_DATA, "VmData:", 0), ::testing::ExitedWithCode(0),
              "rms::initialize failed in ::mprotect\\(\\)");
  EXPECT_EXIT(start_arena_under_limit(RLIMIT_DATA, "VmData:", 2 * rms::PageSize), ::testing::ExitedWithCode(0),
              "rms::initialize failed in RMsRoot:Initialize\\(\\)");
}

#endif

}  // namespace
