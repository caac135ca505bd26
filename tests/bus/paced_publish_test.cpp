/*
 * Tests of publish_group_paced, which holds a group back while a receiving queue is at its backlog
 * or the bus has no block for it, and delivers the group once room appears. Each test starts a
 * publisher thread and uses still_waiting to check that it is parked. It then makes room by
 * receiving, by giving blocks back or by closing a queue, and joins the thread. The Pace carries
 * the backlog and the patience; when the patience runs out, the call throws runtime_error and
 * queues nothing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bus/queue.h"
#include "bus/queue_page.h"
#include "bus_test_support.h"

namespace {

using bus_test::layout;
using bus_test::make_queue;
using bus_test::next_tag;
using namespace std::chrono_literals;

// Backlog of four events per receiving queue, with a patience far longer than any sleep here, so a
// wait that ends as it should never times out.
constexpr rms::Pace Patient{4, 60s};

// Whether the thread is still waiting after a moment's grace.
bool still_waiting(const std::atomic<bool>& done) {
  // A done flag still false after 50 ms is taken as the publisher being parked; a slow thread and
  // a waiting one look the same here.
  std::this_thread::sleep_for(50ms);
  return !done.load();
}

TEST(PacedPublish, WaitsWhileAReceivingQueueIsBacklogged) {
  const rms::QueueRef queue = make_queue("Paced*");
  const rms::QueueRef other = make_queue("PacedA");
  std::atomic<bool> done{false};
  std::thread publisher([&] {
    // Values 0 to 4 go to both queues, because "Paced*" and "PacedA" each accept the tag; the
    // first four fill each queue to the backlog of 4.
    for (std::int32_t k = 0; k < 5; ++k) rms::publish_group_paced({rms::Event("PacedA", k)}, Patient);
    done = true;
  });
  // Four wait in each queue; the fifth waits for both to have room.
  ASSERT_TRUE(still_waiting(done));
  // While the fifth event waits, it is in neither queue, so the wide queue holds exactly four.
  EXPECT_EQ(layout(queue).available.load(), 4);
  EXPECT_EQ(next_tag(queue), "PacedA");
  ASSERT_TRUE(still_waiting(done));  // the other queue is still full
  // Receiving from the second queue gives both queues room, which lets the fifth event through and
  // the publisher finish.
  EXPECT_EQ(next_tag(other), "PacedA");
  publisher.join();
  // Event 0 was already taken from each queue, so values 1 to 4 remain in order, the last being
  // the one that waited.
  for (std::int32_t k = 0; k < 4; ++k) {
    std::string tag;
    std::int32_t value = -1;
    ASSERT_EQ(other.receive_fields(tag, value, rms::FieldInteger), rms::FieldInteger);
    EXPECT_EQ(value, k + 1);
    ASSERT_EQ(queue.receive_fields(tag, value, rms::FieldInteger), rms::FieldInteger);
    EXPECT_EQ(value, k + 1);
  }
}

TEST(PacedPublish, WaitsForRoomThatAReceiverMakes) {
  const rms::QueueRef target = make_queue("Room");
  const rms::QueueRef holder = make_queue("Hold");
  rms::publish("Hold");  // a 4-byte tag block that the receiver will give back
  // With every page and every free class-1 block taken, "Room" has no block for its tag and no
  // page to carve one from.
  const std::vector<std::uint32_t> pages = bus_test::take_all_pages();
  const std::vector<rms::RMsHandle> blocks = bus_test::take_all_blocks(1);
  std::atomic<bool> done{false};
  std::thread publisher([&] {
    rms::publish_group_paced({rms::Event("Room")}, Patient);
    done = true;
  });
  ASSERT_TRUE(still_waiting(done));
  EXPECT_EQ(layout(target).available.load(), 0);
  // Receiving "Hold" gives back its tag block, the only free one, and the waiting publisher takes
  // it.
  EXPECT_EQ(next_tag(holder), "Hold");
  publisher.join();
  EXPECT_EQ(next_tag(target), "Room");
  bus_test::give_back_blocks(blocks);
  bus_test::give_back_pages(pages);
}

TEST(PacedPublish, GivesUpWhenNothingMakesRoomWithinItsPatience) {
  const rms::QueueRef target = make_queue("Stuk");
  rms::free_block(rms::alloc_block(1, 4));  // a page of blocks for 4-byte tags exists
  const std::vector<std::uint32_t> pages = bus_test::take_all_pages();
  const std::vector<rms::RMsHandle> blocks = bus_test::take_all_blocks(1);
  const auto start = std::chrono::steady_clock::now();
  // With a 100 ms patience and nobody freeing a block, the call must give up by throwing, and only
  // after the full 100 ms.
  EXPECT_THROW(rms::publish_group_paced({rms::Event("Stuk")}, rms::Pace{4, 100ms}), std::runtime_error);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
  // writeIndex 0 shows that the refused event left no slot behind.
  EXPECT_EQ(layout(target).writeIndex, 0);
  bus_test::give_back_blocks(blocks);
  bus_test::give_back_pages(pages);
}

TEST(PacedPublish, AClosedQueueIsNotWaitedFor) {
  rms::QueueRef queue = make_queue("Closing");
  // Both queues accept "Closing"; four events fill each to the backlog, so the paced fifth waits.
  const rms::QueueRef log = make_queue("Clos*");
  for (std::int32_t k = 0; k < 4; ++k) rms::publish("Closing", k);
  std::atomic<bool> done{false};
  std::thread publisher([&] {
    rms::publish_group_paced({rms::Event("Closing")}, Patient);
    done = true;
  });
  ASSERT_TRUE(still_waiting(done));
  // Draining the log leaves the "Closing" queue still full, and that queue alone keeps the
  // publisher waiting.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(next_tag(log), "Closing");
  ASSERT_TRUE(still_waiting(done));
  // A closed queue drops out of what the publisher waits on, so the event goes to the open log
  // queue only.
  rms::close(queue);
  publisher.join();
  EXPECT_EQ(next_tag(log), "Closing");  // the open queue got it
}

// Several paced publishers against slow receivers: every event arrives, in
// each publisher's order, and no queue ever holds more than the backlog
// allows (a group of two on top of a queue just below it).
TEST(PacedPublish, ConcurrentPacedPublishersLoseNothingAndKeepTheirOrder) {
  constexpr int Publishers = 3;
  constexpr int GroupsPerPublisher = 400;
  constexpr rms::Pace Pace{8, 60s};
  const rms::QueueRef wide = make_queue("Flow*");  // takes both events of a group
  const rms::QueueRef narrow = make_queue("FlowData");
  std::atomic<int> overfull{0};
  std::atomic<int> faults{0};
  // Receives a fixed number of events from one queue and counts backlog overruns, wrong return
  // values and data events out of their publisher's order.
  const auto receive_all = [&](const rms::QueueRef& queue, int events) {
    std::vector<std::int32_t> next(Publishers, 0);
    for (int k = 0; k < events; ++k) {
      if (layout(queue).available.load() > Pace.backlog + 1) ++overfull;
      std::string tag;
      std::int32_t value = -1;
      // Any return other than 3, the two requested field bits together, counts as a fault.
      if (queue.receive_fields(tag, value, rms::FieldInteger | rms::FieldTag) != 3) ++faults;
      if (tag != "FlowData") continue;
      // Values are p*400+k, so value/400 picks the publisher and value%400 must equal that
      // publisher's next expected group; for example, 803 is publisher 2's group 3.
      std::int32_t& expected = next[static_cast<std::size_t>(value / GroupsPerPublisher)];
      if (value % GroupsPerPublisher != expected++) ++faults;
      // Sleeping 1 ms every 16 events keeps the receivers slower than the publishers, so the
      // backlog limit is really reached.
      if (k % 16 == 0) std::this_thread::sleep_for(1ms);
    }
  };
  std::vector<std::thread> threads;
  // The wide queue gets both events of every group, 2*3*400 = 2400, and the narrow queue only the
  // 1200 data events; std::cref gives the thread a reference to the queue object instead of a
  // copy.
  threads.emplace_back(receive_all, std::cref(wide), 2 * Publishers * GroupsPerPublisher);
  threads.emplace_back(receive_all, std::cref(narrow), Publishers * GroupsPerPublisher);
  for (std::int32_t p = 0; p < Publishers; ++p)
    threads.emplace_back([p, Pace] {
      for (std::int32_t k = 0; k < GroupsPerPublisher; ++k)
        rms::publish_group_paced({rms::Event("FlowHead"), rms::Event("FlowData", p * GroupsPerPublisher + k)}, Pace);
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(overfull.load(), 0);
  EXPECT_EQ(faults.load(), 0);
  // Once every event is received, each queue's writeIndex is back at 0.
  EXPECT_EQ(layout(wide).writeIndex, 0);
  EXPECT_EQ(layout(narrow).writeIndex, 0);
}

}  // namespace
