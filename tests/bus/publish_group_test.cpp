/*
 * Tests of publish_group, which delivers a list of events as one unit. Each queue receives, in
 * list order, the events its pattern accepts, and groups published from different threads never
 * interleave. A group that holds any bad event puts nothing in any queue, and an empty group puts
 * nothing in any queue either.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bus/queue.h"
#include "bus/queue_page.h"
#include "bus_test_support.h"

namespace {

using bus_test::bus;
using bus_test::make_queue;
using bus_test::next_tag;

TEST(PublishGroup, GroupsFromTwoThreadsNeverInterleave) {
  const rms::QueueRef queue = make_queue("Grp*");
  constexpr int GroupsPerThread = 300;
  std::vector<std::thread> publishers;
  for (std::int32_t sender = 0; sender < 2; ++sender)
    publishers.emplace_back([sender] {
      for (int k = 0; k < GroupsPerThread; ++k)
        rms::publish_group({rms::Event("Grp1", sender), rms::Event("Grp2", sender), rms::Event("Grp3", sender),
                            rms::Event("Grp4", sender)});
    });
  // Receiving runs while the publishers are still publishing, so each group of four must come out
  // contiguous: Grp1 first, then Grp2 to Grp4 carrying the same sender value.
  for (int group = 0; group < 2 * GroupsPerThread; ++group) {
    std::string tag;
    rms::Value first, value;
    ASSERT_EQ(queue.receive(tag, first), 0);
    ASSERT_EQ(tag, "Grp1");
    for (const char* expected : {"Grp2", "Grp3", "Grp4"}) {
      ASSERT_EQ(queue.receive(tag, value), 0);
      ASSERT_EQ(tag, expected);
      ASSERT_EQ(value, first) << "group " << group;
    }
  }
  for (std::thread& publisher : publishers) publisher.join();
}

TEST(PublishGroup, EachQueueGetsTheEventsItsPatternAccepts) {
  const rms::QueueRef all = make_queue("*");
  const rms::QueueRef first = make_queue("GrpA*");
  const rms::QueueRef second = make_queue("GrpB");
  rms::publish_group({rms::Event("GrpA1", "x"), rms::Event("GrpB"), rms::Event("GrpA2", std::int32_t{5})});
  for (const char* tag : {"GrpA1", "GrpB", "GrpA2"}) EXPECT_EQ(next_tag(all), tag);
  EXPECT_EQ(next_tag(first), "GrpA1");
  EXPECT_EQ(next_tag(first), "GrpA2");
  EXPECT_EQ(next_tag(second), "GrpB");
  // An empty group queues nothing, so the queue, already drained, keeps writeIndex 0.
  rms::publish_group(std::span<const rms::Event>{});
  EXPECT_EQ(rms::queue_at(bus(), all.get()).writeIndex, 0);
}

TEST(PublishGroup, OneBadEventKeepsTheWholeGroupBack) {
  const rms::QueueRef queue = make_queue("*");
  // Each group starts with a valid event; writeIndex 0 at the end shows that no refused group
  // delivered even that one.
  EXPECT_THROW(rms::publish_group({rms::Event("Good"), rms::Event("Bad\xFF")}), std::invalid_argument);
  EXPECT_THROW(rms::publish_group({rms::Event("Good"), rms::Event("")}), std::length_error);
  const std::string tooMuch(4097, 'd');
  EXPECT_THROW(rms::publish_group({rms::Event("Good"), rms::Event("Big", tooMuch)}), std::length_error);
  // The Event constructor itself refuses 3 bytes typed as a 32-bit integer, before any publish.
  EXPECT_THROW(rms::Event("Typed", "abc", rms::Int32Data), std::invalid_argument);
  EXPECT_EQ(rms::queue_at(bus(), queue.get()).writeIndex, 0);
}

}  // namespace
