#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "bus/arena.h"
#include "bus/queue.h"
#include "bus/queue_page.h"

namespace bus_test {

// The process-wide bus, started by whichever test needs it first.
inline rms::Arena& bus() {
  static const bool started = [] {
    rms::initialize();
    return true;
  }();
  (void)started;
  return rms::arena();
}

// Every free page of the process-wide arena, taken until none is left.
// Give them back with give_back_pages.
inline std::vector<std::uint32_t> take_all_pages() {
  std::vector<std::uint32_t> pages;
  while (const std::uint32_t page = bus().alloc_page()) pages.push_back(page);
  return pages;
}

inline void give_back_pages(const std::vector<std::uint32_t>& pages) {
  for (const std::uint32_t page : pages) bus().free_page(page);
}

inline std::size_t free_page_count() {
  const std::vector<std::uint32_t> pages = take_all_pages();
  give_back_pages(pages);
  return pages.size();
}

// Every free block of a size class, taken until none is left; once the
// pages are all taken, no page is carved for more. Give them back with
// give_back_blocks.
inline std::vector<rms::RMsHandle> take_all_blocks(std::uint32_t sizeClass) {
  std::vector<rms::RMsHandle> blocks;
  while (const rms::RMsHandle block = bus().alloc_block(sizeClass, rms::block_size(sizeClass))) blocks.push_back(block);
  return blocks;
}

inline void give_back_blocks(const std::vector<rms::RMsHandle>& blocks) {
  for (const rms::RMsHandle block : blocks) bus().free_block(block);
}

// A queue for the pattern on the process-wide bus; a test that cannot have
// one fails.
inline rms::QueueRef make_queue(std::string_view pattern) {
  bus();
  rms::QueueRef queue(rms::create_queue(pattern));
  EXPECT_NE(queue.get(), 0u) << pattern;
  return queue;
}

// The queue's page as the bus lays it out.
inline const rms::RMsQueue& layout(const rms::QueueRef& queue) { return rms::queue_at(bus(), queue.get()); }

// Receives the next event and returns its tag.
inline std::string next_tag(const rms::QueueRef& queue) {
  std::string tag;
  rms::Value value;
  queue.receive(tag, value);
  return tag;
}

}  // namespace bus_test
