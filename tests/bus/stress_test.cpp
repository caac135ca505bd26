#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bus/queue.h"
#include "bus/queue_page.h"
#include "bus/tag_pattern.h"
#include "bus_test_support.h"

namespace {

using namespace std::chrono_literals;

constexpr int Publishers = 4;
constexpr int EventsPerPublisher = 1500;

// Tags cycle per publisher, so that every queue hears from every publisher.
const std::vector<std::string> Tags = {"StressKeyA", "StressKeyB", "StressFolder", "StressLog", "Stress\xC3\xA9Log"};
// Patterns that overlap: most tags reach several queues, one reaches all.
const std::vector<std::string> Patterns = {"*", "Stress*", "StressKey?", "*Log", "StressFolder", "Stress[!K]*"};

std::size_t tag_index(int publisher, int number) { return static_cast<std::size_t>(publisher + number) % Tags.size(); }
const std::string& tag_of(int publisher, int number) { return Tags[tag_index(publisher, number)]; }

// Data of varying length, so that the events take blocks of several classes.
std::string data_of(int publisher, int number) {
  return std::to_string(publisher) + ":" + std::to_string(number) + std::string(number % 16, '.');
}

struct Received {
  int publisher;
  int number;
  bool operator==(const Received&) const = default;
};

// What one queue's receiver saw, with the events in the order they arrived.
struct Receiver {
  rms::QueueRef queue;
  std::size_t expected = 0;
  std::vector<Received> seen;
  std::vector<std::string> faults;  // events whose tag or data were not what was published
};

void receive_all(Receiver& receiver, std::atomic<int>& finished) {
  std::string tag;
  rms::Value value;
  while (receiver.seen.size() < receiver.expected && receiver.queue.receive(tag, value) == 0) {
    const std::string* text = std::get_if<std::string>(&value);
    Received event{-1, -1};
    if (text == nullptr || std::sscanf(text->c_str(), "%d:%d", &event.publisher, &event.number) != 2 ||
        *text != data_of(event.publisher, event.number) || tag != tag_of(event.publisher, event.number))
      receiver.faults.push_back(tag);
    receiver.seen.push_back(event);
  }
  ++finished;
}

TEST(BusStress, ConcurrentPublishersAndReceiversLoseNothingAndKeepOneOrder) {
  bus_test::bus();
  std::vector<Receiver> receivers(Patterns.size());
  std::vector<std::vector<bool>> accepts;  // by queue and tag, from the patterns alone
  for (std::size_t q = 0; q < Patterns.size(); ++q) {
    receivers[q].queue.reset(rms::create_queue(Patterns[q]));
    ASSERT_NE(receivers[q].queue.get(), 0u);
    const std::string compiled = rms::compile_pattern(Patterns[q]);
    accepts.emplace_back();
    for (const std::string& tag : Tags) accepts[q].push_back(rms::match_pattern(compiled, tag));
    for (int p = 0; p < Publishers; ++p)
      for (int k = 0; k < EventsPerPublisher; ++k) receivers[q].expected += accepts[q][tag_index(p, k)];
  }

  std::atomic<int> finished{0};
  std::vector<std::thread> threads;
  for (Receiver& receiver : receivers) threads.emplace_back(receive_all, std::ref(receiver), std::ref(finished));
  // Queues come and go meanwhile, left with events unreceived.
  std::atomic<bool> publishing{true};
  std::thread churn([&publishing] {
    while (publishing.load()) {
      const rms::QueueRef passing(rms::create_queue("Stress*Log"));
      std::this_thread::yield();
    }
  });
  std::vector<std::thread> publishers;
  for (int p = 0; p < Publishers; ++p)
    publishers.emplace_back([p] {
      for (int k = 0; k < EventsPerPublisher; ++k) rms::publish(tag_of(p, k), data_of(p, k));
    });
  for (std::thread& publisher : publishers) publisher.join();
  publishing = false;
  churn.join();

  // A lost event would leave its receiver waiting: give up after a while.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (finished.load() < static_cast<int>(receivers.size()) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  for (Receiver& receiver : receivers) rms::close(receiver.queue);
  for (std::thread& thread : threads) thread.join();

  // The catch-all queue gives the one order that every queue must keep.
  std::map<std::pair<int, int>, std::size_t> position;
  for (std::size_t at = 0; at < receivers[0].seen.size(); ++at)
    position[{receivers[0].seen[at].publisher, receivers[0].seen[at].number}] = at;
  for (std::size_t q = 0; q < receivers.size(); ++q) {
    const Receiver& receiver = receivers[q];
    SCOPED_TRACE(Patterns[q]);
    EXPECT_EQ(receiver.faults, std::vector<std::string>{});
    ASSERT_EQ(receiver.seen.size(), receiver.expected);
    EXPECT_EQ(rms::queue_at(bus_test::bus(), receiver.queue.get()).writeIndex, 0);  // nothing more came
    for (int p = 0; p < Publishers; ++p) {
      std::vector<Received> expected, fromPublisher;
      for (int k = 0; k < EventsPerPublisher; ++k)
        if (accepts[q][tag_index(p, k)]) expected.push_back({p, k});
      for (const Received& event : receiver.seen)
        if (event.publisher == p) fromPublisher.push_back(event);
      EXPECT_EQ(fromPublisher, expected) << "publisher " << p;
    }
    std::size_t previous = 0;
    for (std::size_t at = 0; at < receiver.seen.size(); ++at) {
      const std::size_t now = position[{receiver.seen[at].publisher, receiver.seen[at].number}];
      ASSERT_TRUE(at == 0 || now > previous) << "event " << at << " out of the common order";
      previous = now;
    }
  }
}

}  // namespace
