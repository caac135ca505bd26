/*
 * Tests of queues on the process-wide bus. They cover how publish types and limits values, how
 * patterns pick events and how slots grow into overflow pages. They also cover closing, releasing
 * and teardown, and how the bus refuses an event whole when pages or blocks run out. Tests that
 * starve the bus take every free page and block with the support helpers, free only what the case
 * needs, and give everything back at the end so later tests find the arena as it was. Several
 * tests rely on a page just freed being the next one alloc_page returns.
 */
#include "bus/queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bus/queue_page.h"
#include "bus_test_support.h"

namespace {

using bus_test::bus;
using bus_test::layout;
using bus_test::make_queue;
using bus_test::next_tag;
using namespace std::chrono_literals;

TEST(Queue, ValuesArriveAsTheirTypeClass) {
  const rms::QueueRef queue = make_queue("Val*");
  rms::publish("ValInt", std::int32_t{-7});
  rms::publish("ValLong", std::int64_t{1} << 40);
  rms::publish("ValDouble", 2.5);
  rms::publish("ValText", "hello");
  rms::publish("ValNone");
  // The four raw bytes typed as Int32Data arrive as the int32 5, read low byte first.
  rms::publish("ValRaw", std::string_view("\x05\x00\x00\x00", 4), rms::Int32Data);
  // Empty data typed as an integer arrives like an event with no data, as an empty string.
  rms::publish("ValEmptyInt", std::string_view{}, rms::Int32Data);

  const std::pair<std::string, rms::Value> expected[] = {
      {"ValInt", std::int32_t{-7}},      {"ValLong", std::int64_t{1} << 40}, {"ValDouble", 2.5},
      {"ValText", std::string("hello")}, {"ValNone", std::string()},         {"ValRaw", std::int32_t{5}},
      {"ValEmptyInt", std::string()},
  };
  for (const auto& [expectedTag, expectedValue] : expected) {
    std::string tag;
    rms::Value value;
    ASSERT_EQ(queue.receive(tag, value), 0);
    EXPECT_EQ(tag, expectedTag);
    EXPECT_EQ(value, expectedValue) << expectedTag;
  }
}

TEST(Queue, DeliversOnlyTagsAndDataWithinTheirLimits) {
  const rms::QueueRef queue = make_queue("*");
  const std::string longestTag(4096, 'T');
  const std::string longestData(4096, 'd');
  // Tags and data are limited to 4096 bytes: 4097 bytes, or an empty tag, throws length_error, and
  // exactly 4096 is delivered.
  EXPECT_THROW(rms::publish(std::string(4097, 'T')), std::length_error);
  EXPECT_THROW(rms::publish(""), std::length_error);
  EXPECT_THROW(rms::publish("Big", std::string(4097, 'd')), std::length_error);
  rms::publish(longestTag);
  rms::publish("Big", longestData);

  EXPECT_EQ(next_tag(queue), longestTag);
  std::string data;
  EXPECT_EQ(queue.receive_text(data), 1);
  EXPECT_EQ(data, longestData);
  EXPECT_EQ(layout(queue).writeIndex, 0);  // nothing else was queued
}

TEST(Queue, TagThatIsNotUtf8IsRefusedOnceAQueueExists) {
  bus();
  // Holds only if no earlier test left a queue on the process-wide bus.
  ASSERT_EQ(bus().root().firstQueue, 0u);
  EXPECT_NO_THROW(rms::publish("Bad\xFF"));  // no queue: the tag is not examined

  const rms::QueueRef queue = make_queue("Good");
  try {
    rms::publish("Bad\xFF");
    ADD_FAILURE();
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "Target string is not valid UTF-8.");
  }
  // An owner of 0 after the throw shows that the refused publish left the root lock free, so the
  // next publish can take it.
  EXPECT_EQ(bus().root().lock.owner.load(), 0u);  // the root lock was let go
  rms::publish("Good");
  EXPECT_EQ(next_tag(queue), "Good");
}

TEST(Queue, DataThatDoesNotFitItsTypeClassIsRefused) {
  const rms::QueueRef queue = make_queue("*");
  const std::pair<std::string_view, std::uint32_t> refused[] = {
      {"abcd", 5},
      {"abc", rms::Int32Data},
      {"abcdefgh", rms::Int32Data},
      {"abcd", rms::Int64Data},
      {"a", rms::DoubleData},
      {"abcd", 15},
      {"abcd", 1},
  };
  // Each pair is refused: a 32-bit integer needs exactly 4 bytes, the 64-bit and double classes
  // reject the lengths given, and the other listed classes reject their data; none is queued.
  for (const auto& [data, typeClass] : refused)
    EXPECT_THROW(rms::publish("Typed", data, typeClass), std::invalid_argument) << typeClass;
  EXPECT_EQ(layout(queue).writeIndex, 0);
}

TEST(Queue, QueuesReceiveEventsInOneOrderAndInCreationOrder) {
  const rms::QueueRef all = make_queue("*");
  const rms::QueueRef keys = make_queue("Key*");
  const rms::QueueRef deletes = make_queue("KeyPicDelete");
  // Queues are chained in creation order, from the root's firstQueue through each nextQueue to
  // lastQueue.
  EXPECT_EQ(bus().root().firstQueue, all.get());
  EXPECT_EQ(layout(all).nextQueue, keys.get());
  EXPECT_EQ(layout(keys).nextQueue, deletes.get());
  EXPECT_EQ(bus().root().lastQueue, deletes.get());

  // "Key*" also takes KeyPicDeleteX, while the exact pattern "KeyPicDelete" takes only its own
  // tag.
  for (const char* tag : {"KeyX", "Other", "KeyPicDelete", "KeyPicDeleteX"}) rms::publish(tag);
  for (const char* tag : {"KeyX", "Other", "KeyPicDelete", "KeyPicDeleteX"}) EXPECT_EQ(next_tag(all), tag);
  for (const char* tag : {"KeyX", "KeyPicDelete", "KeyPicDeleteX"}) EXPECT_EQ(next_tag(keys), tag);
  EXPECT_EQ(next_tag(deletes), "KeyPicDelete");
  EXPECT_EQ(layout(deletes).writeIndex, 0);
}

TEST(Queue, OverflowPagesExtendTheSlotsAndStayAttached) {
  const rms::QueueRef queue = make_queue("Ovf");
  const auto publish_numbers = [](int from, int to) {
    for (int k = from; k < to; ++k) rms::publish("Ovf", std::int32_t{k});
  };
  const auto receive_numbers = [&queue](int from, int to) {
    for (int k = from; k < to; ++k) {
      std::string tag;
      std::int32_t value = -1;
      ASSERT_EQ(queue.receive_fields(tag, value, rms::FieldInteger), rms::FieldInteger);
      ASSERT_EQ(value, k);
    }
  };
  // Nineteen events fit in the queue page's own slots; the twentieth needs the first overflow
  // page.
  publish_numbers(0, 19);
  EXPECT_EQ(layout(queue).overflowPageCount, 0);
  publish_numbers(19, 20);
  EXPECT_EQ(layout(queue).overflowPageCount, 1);
  receive_numbers(0, 20);
  // Once the queue is drained, both indexes return to 0 while the overflow page stays attached.
  EXPECT_EQ(layout(queue).readIndex, 0);
  EXPECT_EQ(layout(queue).writeIndex, 0);

  publish_numbers(0, 1);
  EXPECT_EQ(layout(queue).writeIndex, 1);  // drained: back at slot 0
  publish_numbers(1, 20);
  EXPECT_EQ(layout(queue).overflowPageCount, 1);  // the attached page is used again
  // 2020 events in all need four overflow pages; receiving them in order checks that none is lost
  // across page boundaries.
  publish_numbers(20, 2020);
  EXPECT_EQ(layout(queue).overflowPageCount, 4);
  receive_numbers(0, 2020);
}

TEST(Queue, CloseWakesTheReceiverAndStopsDelivery) {
  rms::QueueRef queue = make_queue("Cls");
  int result = 0;
  std::thread receiver([&] {
    std::string tag;
    rms::Value value;
    result = queue.receive(tag, value);
  });
  // The 20 ms gives the receiver time to block, so close is seen waking a receive that is already
  // waiting.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(rms::close(queue), rms::QueueClosedFlag);
  receiver.join();
  EXPECT_EQ(result, rms::QueueClosed);

  // After close, publish still accepts the tag but puts nothing in the queue.
  rms::publish("Cls");
  EXPECT_EQ(layout(queue).writeIndex, 0);
  std::string text = "left over";
  // A receive on a closed queue also clears the text it is given.
  EXPECT_EQ(queue.receive_text(text), rms::QueueClosed);
  EXPECT_EQ(text, "");
  EXPECT_EQ(queue.receive_int64(), 0);
  EXPECT_FALSE(queue.open());
}

TEST(Queue, ReleaseTearsDownOnceFromAnyNumberOfCallers) {
  // Fifty rounds give the two releasing threads many chances to race.
  for (int round = 0; round < 50; ++round) {
    rms::QueueRef queue = make_queue("Twice");
    rms::publish("Twice", "unreceived");
    const std::uint32_t page = queue.get();
    // Both threads release the same reference at once; the third call finds it already empty.
    std::thread first([&] { rms::release(queue); });
    std::thread second([&] { rms::release(queue); });
    first.join();
    second.join();
    rms::release(queue);
    EXPECT_EQ(queue.get(), 0u);
    // The page is on the free list exactly once.
    const std::uint32_t again = rms::alloc_page();
    // Had teardown freed the page twice, the second alloc would return it again, so it must
    // differ.
    const std::uint32_t other = rms::alloc_page();
    EXPECT_EQ(again, page);
    EXPECT_NE(other, page);
    rms::free_page(other);
    rms::free_page(again);
  }
}

TEST(Queue, TeardownReturnsEveryPageAndBlock) {
  // Each run leaves 600 text events unreceived across two overflow pages, so teardown must free
  // the slot pages and every event's blocks.
  const auto use_queue = [] {
    const rms::QueueRef queue = make_queue("Tear*");
    for (int k = 0; k < 600; ++k)  // two overflow pages, all left unreceived
      rms::publish("TearDown", "some text");
    EXPECT_EQ(layout(queue).overflowPageCount, 2);
  };
  use_queue();  // carves the block pages these events need, once for good
  const std::size_t freePages = bus_test::free_page_count();
  use_queue();
  // The second run carves no new block pages, so any page that teardown kept would show as one
  // free page fewer.
  EXPECT_EQ(bus_test::free_page_count(), freePages);
}

TEST(Queue, RefusedPatternGivesItsPageBack) {
  bus();
  const auto expect_page_back = [](std::uint32_t page) {
    const std::uint32_t again = rms::alloc_page();
    EXPECT_EQ(again, page);
    rms::free_page(again);
  };
  // Freeing a page just allocated puts it first on the free list, so create_queue takes this page
  // and expect_page_back shows it came back.
  const std::uint32_t page = rms::alloc_page();
  rms::free_page(page);
  // An empty pattern returns 0 instead of throwing.
  EXPECT_EQ(rms::create_queue(""), 0u);
  expect_page_back(page);
  EXPECT_THROW(rms::create_queue("Key[1-4"), std::invalid_argument);
  expect_page_back(page);
  EXPECT_THROW(rms::create_queue("Key\xFF"), std::invalid_argument);
  expect_page_back(page);
  EXPECT_THROW(rms::create_queue(std::string(4090, 'k')), std::length_error);
  expect_page_back(page);

  // A page, but no block for the compiled pattern "#AI=AFOther" (16-byte class).
  std::vector<std::uint32_t> pages = bus_test::take_all_pages();
  // With every page and every free class-3 block taken and then one page freed, create_queue gets
  // its page but no block for the compiled pattern.
  const std::vector<rms::RMsHandle> blocks = bus_test::take_all_blocks(3);
  const std::uint32_t last = pages.back();
  pages.pop_back();
  rms::free_page(last);
  // Refused for want of a block, create_queue returns 0 instead of throwing and gives the page
  // back.
  EXPECT_EQ(rms::create_queue("Other"), 0u);
  expect_page_back(last);
  bus_test::give_back_blocks(blocks);
  bus_test::give_back_pages(pages);
}

TEST(Queue, FullArenaRefusesAnEventWholeAndSaysSo) {
  const rms::QueueRef wide = make_queue("Full*");
  const rms::QueueRef narrow = make_queue("FullA");
  rms::free_block(rms::alloc_block(2, 8));  // a page of blocks for 5-byte tags exists
  const std::vector<std::uint32_t> pages = bus_test::take_all_pages();
  std::vector<rms::RMsHandle> blocks = bus_test::take_all_blocks(2);  // then every free block of that class is taken
  ASSERT_GE(blocks.size(), 22u);
  const auto give_back_blocks = [&blocks](std::size_t count) {
    for (; count > 0; --count, blocks.pop_back()) rms::free_block(blocks.back());
  };
  const auto free_blocks = [] {
    const std::vector<rms::RMsHandle> free = bus_test::take_all_blocks(2);
    bus_test::give_back_blocks(free);
    return free.size();
  };
  const auto nothing_queued = [&] { return layout(wide).writeIndex == 0 && layout(narrow).writeIndex == 0; };

  // There is no free page, so creating a queue returns 0.
  EXPECT_EQ(rms::create_queue("Other"), 0u);
  // "FullA" goes to both queues and needs two tag blocks; none is free.
  EXPECT_THROW(rms::publish("FullA"), std::runtime_error);
  EXPECT_TRUE(nothing_queued());

  give_back_blocks(1);  // room for one copy of two: neither queue gets it, and the block is free again
  try {
    rms::publish("FullA");
    ADD_FAILURE() << "published without room for every copy";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "rms::publish: no room in the bus for \"FullA\"");
  }
  EXPECT_TRUE(nothing_queued());
  EXPECT_EQ(free_blocks(), 1u);

  give_back_blocks(1);  // two blocks: both queues get it
  rms::publish("FullA");
  EXPECT_EQ(next_tag(wide), "FullA");
  EXPECT_EQ(next_tag(narrow), "FullA");

  // Four copies needed, two blocks there: the group is refused whole.
  EXPECT_THROW(rms::publish_group({rms::Event("FullA"), rms::Event("FullB"), rms::Event("FullC")}), std::runtime_error);
  EXPECT_TRUE(nothing_queued());
  // The two blocks freed earlier are both free again, so the refused group kept neither.
  EXPECT_EQ(free_blocks(), 2u);
  rms::publish_group({rms::Event("FullB"), rms::Event("FullC")});  // the wide queue's two copies fit
  EXPECT_EQ(next_tag(wide), "FullB");
  EXPECT_EQ(next_tag(wide), "FullC");
  EXPECT_EQ(layout(narrow).writeIndex, 0);

  give_back_blocks(18);  // 19 inline slots, then no page for an overflow page
  // Two free blocks plus the 18 given back make 20; nineteen events take 19, and the twentieth
  // finds a block but no page for an overflow page, which leaves one block free.
  for (int k = 0; k < 19; ++k) rms::publish("FullB");
  EXPECT_THROW(rms::publish("FullB"), std::runtime_error);
  EXPECT_EQ(layout(wide).writeIndex, 19);
  EXPECT_EQ(layout(wide).overflowPageCount, 0);
  EXPECT_EQ(free_blocks(), 1u);  // the refused event kept no block
  for (int k = 0; k < 19; ++k) EXPECT_EQ(next_tag(wide), "FullB");

  give_back_blocks(blocks.size());
  bus_test::give_back_pages(pages);
}

TEST(Queue, NoRoomForTheDataRefusesTheEventForEveryQueue) {
  const rms::QueueRef first = make_queue("Data*");
  const rms::QueueRef second = make_queue("DataA");
  rms::free_block(rms::alloc_block(2, 8));  // pages for 5-byte tags and for 32-bit integers exist
  rms::free_block(rms::alloc_block(rms::Int32Data, 4));
  const std::vector<std::uint32_t> pages = bus_test::take_all_pages();
  std::vector<rms::RMsHandle> integers = bus_test::take_all_blocks(rms::Int32Data);
  // Only one integer block is free, but "DataA" goes to both queues and needs two copies of the
  // integer.
  rms::free_block(integers.back());  // room for one integer, for the first queue only
  integers.pop_back();
  const auto free_tag_blocks = [] {
    const std::vector<rms::RMsHandle> blocks = bus_test::take_all_blocks(2);
    bus_test::give_back_blocks(blocks);
    return blocks.size();
  };
  const std::size_t tagBlocks = free_tag_blocks();

  // Both tag blocks are found but the second integer block is not, so the event is refused for
  // both queues.
  EXPECT_THROW(rms::publish("DataA", std::int32_t{7}), std::runtime_error);
  EXPECT_EQ(layout(first).writeIndex, 0);
  EXPECT_EQ(layout(second).writeIndex, 0);
  EXPECT_EQ(free_tag_blocks(), tagBlocks);  // both queues' tag blocks went back

  // A second integer block makes room for both copies.
  rms::free_block(integers.back());
  integers.pop_back();
  rms::publish("DataA", std::int32_t{7});
  for (const rms::QueueRef* queue : {&first, &second}) {
    std::string tag;
    rms::Value value;
    ASSERT_EQ(queue->receive(tag, value), 0);
    EXPECT_EQ(value, rms::Value{std::int32_t{7}});
  }

  bus_test::give_back_blocks(integers);
  bus_test::give_back_pages(pages);
}

TEST(Queue, NewQueuesAreMatchedAgainstTagsPublishedBefore) {
  rms::QueueRef first = make_queue("Seen*");
  rms::publish("SeenX");
  EXPECT_EQ(next_tag(first), "SeenX");
  const std::uint32_t page = first.get();
  // Releasing the first queue frees its page, and the next create_queue takes that page.
  first.reset();
  const rms::QueueRef other = make_queue("Other");  // on the page the first queue left
  ASSERT_EQ(other.get(), page);
  rms::publish("SeenX");
  // The new queue on the reused page does not receive "SeenX", although the old queue on that page
  // matched it.
  EXPECT_EQ(layout(other).writeIndex, 0);

  // A queue created after "SeenX" was already published still matches it on the next publish.
  const rms::QueueRef late = make_queue("SeenX");
  rms::publish("SeenX");
  ASSERT_EQ(layout(late).writeIndex, 1);
  EXPECT_EQ(next_tag(late), "SeenX");
  EXPECT_EQ(layout(other).writeIndex, 0);
}

TEST(Queue, FieldsAndIntegersReadOnlyTheBytesThereAre) {
  const rms::QueueRef queue = make_queue("Fld*");
  std::string tag = "unchanged";
  std::int32_t value = -1;
  rms::publish("FldA", std::int32_t{7});
  // Only the requested fields are written: with FieldInteger alone, the tag keeps its old text.
  EXPECT_EQ(queue.receive_fields(tag, value, rms::FieldInteger), rms::FieldInteger);
  EXPECT_EQ(value, 7);
  EXPECT_EQ(tag, "unchanged");
  rms::publish("FldB", std::int32_t{8});
  EXPECT_EQ(queue.receive_fields(tag, value, rms::FieldTag), rms::FieldTag);
  EXPECT_EQ(tag, "FldB");
  EXPECT_EQ(value, 7);
  rms::publish("FldC", (std::int64_t{1} << 40) + 9);
  // The 64-bit value 2^40 + 9 yields 9 in the 32-bit field, its low 32 bits.
  EXPECT_EQ(queue.receive_fields(tag, value, rms::FieldTag | rms::FieldInteger), 3);
  EXPECT_EQ(tag, "FldC");
  EXPECT_EQ(value, 9);

  rms::publish("FldD", "ab");
  // The text bytes 'a' (0x61) and 'b' (0x62) are read low byte first, as 0x6261.
  EXPECT_EQ(queue.receive_int64(), 0x6261);
  rms::publish("FldE", std::int32_t{-1});
  // An int32 of -1 comes back as 0xFFFFFFFF and is not sign-extended to 64 bits.
  EXPECT_EQ(queue.receive_int64(), 0xFFFFFFFF);
  rms::publish("FldF");
  EXPECT_EQ(queue.receive_int64(), 0);

  rms::publish("FldG", std::int32_t{1});
  // Field mask 4 is refused with invalid_argument.
  EXPECT_THROW(queue.receive_fields(tag, value, 4), std::invalid_argument);
  EXPECT_EQ(next_tag(queue), "FldG");  // the refused call took nothing
}

TEST(Queue, TextsCanBeReadInAChain) {
  rms::QueueRef queue = make_queue("Chain*");
  rms::publish("Chain1", "folder");
  rms::publish("Chain2", "keypic");
  rms::publish("Chain3", "123456");
  std::string folder, keypic, pin;
  // Each >> receives one event's text, in publish order.
  queue >> folder >> keypic >> pin;
  EXPECT_EQ(folder, "folder");
  EXPECT_EQ(keypic, "keypic");
  EXPECT_EQ(pin, "123456");
  EXPECT_TRUE(queue.open());
  rms::close(queue);
  // After close, >> yields an empty string.
  queue >> folder;
  EXPECT_EQ(folder, "");
  EXPECT_FALSE(queue.open());
}

TEST(Queue, WaitAvailableTakesNothingAndEndsOnAnEventOrClose) {
  rms::QueueRef queue = make_queue("Wait");
  rms::publish("Wait", "first");
  // An event is already queued, so this returns at once; available still at 1 shows nothing was
  // taken.
  queue.wait_available();
  EXPECT_EQ(layout(queue).available.load(), 1);
  std::string text;
  queue.receive_text(text);
  EXPECT_EQ(text, "first");

  // The same waiter check runs twice: once woken by a publish and once by close.
  for (const bool byClose : {false, true}) {
    std::atomic<bool> woke{false};
    std::thread waiter([&] {
      queue.wait_available();
      woke = true;
    });
    // After 20 ms the waiter should be blocked; woke still false shows it did not return early.
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(woke.load());
    if (byClose)
      rms::close(queue);
    else
      rms::publish("Wait", "second");
    waiter.join();
    EXPECT_TRUE(woke.load());
    queue.receive_text(text);
    EXPECT_EQ(text, byClose ? "" : "second");
  }
  queue.wait_available();  // closed: returns at once, also after a receive took the wake-up
}

TEST(Queue, EmptyReferencesAndNonQueuesReturnAtOnce) {
  rms::QueueRef empty;
  std::string text = "x";
  rms::Value value = std::int32_t{1};
  // An empty reference behaves like a closed queue: the text is cleared and the value becomes an
  // empty string.
  EXPECT_EQ(empty.receive(text, value), rms::QueueClosed);
  EXPECT_EQ(text, "");
  EXPECT_EQ(value, rms::Value{std::string()});
  EXPECT_EQ(empty.receive_text(text), rms::QueueClosed);
  EXPECT_EQ(empty.receive_int64(), 0);
  empty.wait_available();
  EXPECT_EQ(rms::close(empty), 0u);
  EXPECT_FALSE(empty.open());
  rms::release(empty);

  rms::QueueRef released = make_queue("Gone");
  const std::uint32_t page = released.get();
  released.reset();
  // None of these numbers names a live queue, the released queue's page included, so each call
  // returns QueueClosed.
  for (const std::uint32_t notAQueue : {0u, page, 1000u, rms::TotalPages})
    EXPECT_EQ(rms::receive_text(notAQueue, text), rms::QueueClosed) << notAQueue;
}

TEST(Queue, ReferencesMoveAndReplaceTheirQueue) {
  rms::QueueRef first = make_queue("Move");
  const std::uint32_t page = first.get();
  rms::QueueRef second = std::move(first);
  // Moving leaves the source reference empty.
  EXPECT_EQ(first.get(), 0u);
  EXPECT_EQ(second.get(), page);
  second.reset(page);  // the same queue: kept
  EXPECT_TRUE(second.open());
  // Assigning a new queue tears down the one that second held, so that page no longer answers as a
  // queue.
  second = make_queue("Other");  // the first queue is torn down
  std::string text;
  EXPECT_EQ(rms::receive_text(page, text), rms::QueueClosed);
  EXPECT_TRUE(second.open());
}

TEST(Queue, WorkerLoopEndsWhenClosedInTheMiddleOfARequest) {
  rms::QueueRef queue = make_queue("Req*");
  std::vector<std::pair<std::string, std::string>> handled;
  std::atomic<int> handledCount{0};
  // The worker reads a request as two texts and records it only if the queue is still open after
  // both.
  std::jthread worker([&](std::stop_token stop) {
    while (!stop.stop_requested()) {
      queue.wait_available();
      if (!queue.open()) break;
      std::string source, destination;
      queue >> source >> destination;
      if (!queue.open()) break;
      handled.emplace_back(source, destination);
      ++handledCount;
    }
  });
  rms::publish_group({rms::Event("ReqSrc", "a"), rms::Event("ReqDst", "b")});
  rms::publish("ReqSrc", "c");  // half a request: the worker waits for its second event
  while (handledCount.load() == 0) std::this_thread::sleep_for(1ms);
  // The complete first request is handled before close, so close lands while the worker waits for
  // the second event of the half request.
  rms::close(queue);
  // The stop request is checked only at the top of the loop, so it is close that frees the worker
  // from the queue.
  worker.request_stop();
  worker.join();
  const std::vector<std::pair<std::string, std::string>> expected{{"a", "b"}};
  // handled is read only after join, so no lock guards it.
  EXPECT_EQ(handled, expected);
}

}  // namespace
