/*
 * Tests of start_services against a real temporary home folder. They check that the first start
 * creates the folder and later starts reuse it, and that the process's current directory moves
 * into it. They check that each start failure surfaces as a filesystem_error naming the failing
 * operation, and that bus queues follow the subscription table's order. They check that tags reach
 * only the queues whose patterns accept them, and that stopping or destroying the context ends
 * every worker, even one waiting inside a half-sent binding request. Each test starts through the
 * fixture's context_ and reads results from window_ or the filesystem.
 */
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <future>
#include <mutex>
#include <vector>

#include "bus/arena.h"
#include "bus/queue_page.h"
#include "services/subscription_table.h"
#include "services_fixture.h"

namespace morva::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

bool is_current_directory(const fs::path& folder) { return fs::equivalent(fs::current_path(), folder); }

TEST_F(ServicesTest, FirstStartCreatesTheHomeFolderAndASecondStartReusesIt) {
  // With the process mask cleared, the permissions checked below are exactly those the start set,
  // with none removed by the mask.
  const mode_t previousMask = ::umask(0);
  start();
  ::umask(previousMask);
  EXPECT_TRUE(fs::is_directory(home()));
  EXPECT_EQ(fs::status(home()).permissions(), fs::perms::owner_all);
  EXPECT_TRUE(fs::is_directory(home() / ".keypics"));
  EXPECT_TRUE(is_current_directory(home()));
  EXPECT_EQ(context_->homePath, home());

  writeFile(home() / ".keypics" / "kept.png", "picture");
  // Resetting the context ends the first run's services, and leaving the home shows that the
  // second start enters it again.
  context_.reset();
  fs::current_path(temp_.path());

  start();  // the same process: the bus is reused, the queues are new
  EXPECT_EQ(readFile(home() / ".keypics" / "kept.png"), "picture");
  EXPECT_TRUE(is_current_directory(home()));
  rms::publish("Log", "second run");
  EXPECT_TRUE(window_->wait_for_log_line("second run"));
}

TEST_F(ServicesTest, AnExistingHomeWithoutKeypicsIsUsedAsItIs) {
  fs::create_directory(home());
  start();
  EXPECT_FALSE(fs::exists(home() / ".keypics"));
  EXPECT_TRUE(is_current_directory(home()));
}

TEST_F(ServicesTest, ARelativeHomeIsKeptAbsolute) {
  // From temp_.path(), the relative name "MorvaDrive" must become the absolute home().
  fs::current_path(temp_.path());
  context_ = make_context();
  start_services(*context_, "MorvaDrive");
  EXPECT_EQ(context_->homePath, home());
}

// One failure case: name becomes the test's suffix, prepare breaks the home before the start, and
// operation is text the error message must contain.
struct StartFailure {
  const char* name;
  std::function<void(const fs::path& home)> prepare;
  const char* operation;
};

class StartFailureTest : public ServicesTest, public ::testing::WithParamInterface<StartFailure> {};

TEST_P(StartFailureTest, EndsStartUpWithTheFailingOperationAndCreatesNothingMore) {
  // The home sits one level below home(), so with nothing prepared its parent is missing and
  // creating it fails.
  const fs::path target = home() / "inner";  // the home folder of this case
  GetParam().prepare(target);
  // Counts every entry below the temporary folder, so that a start which fails can be shown to
  // have created nothing.
  const auto before = std::distance(fs::recursive_directory_iterator(temp_.path()), {});
  context_ = make_context();
  try {
    start_services(*context_, target.string());
    FAIL() << "start_services did not fail";
  } catch (const fs::filesystem_error& error) {
    EXPECT_THAT(error.what(), HasSubstr(GetParam().operation));
    EXPECT_EQ(error.path1(), target);
  }
  EXPECT_EQ(std::distance(fs::recursive_directory_iterator(temp_.path()), {}), before);
  // A log queue of 0 shows the start stopped before it made any queue.
  EXPECT_EQ(context_->subscriptions[LogSubscription].queue.get(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, StartFailureTest,
                         ::testing::Values(StartFailure{"FileAtTheHomePath",
                                                        [](const fs::path& home) {
                                                          fs::create_directory(home.parent_path());
                                                          writeFile(home, "not a folder");
                                                        },
                                                        "current_path(const path&)"},
                                           StartFailure{"MissingParentFolder", [](const fs::path&) {},
                                                        "create_directory"},
                                           StartFailure{"UnreadableStatus",
                                                        [](const fs::path& home) {
                                                          fs::create_directory(home.parent_path());
                                                          fs::create_symlink(
                                                              home, home);  // a link to itself: the status loops
                                                        },
                                                        "exists"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// The bus hands an event to queues in their creation order.
std::vector<std::uint32_t> bus_queue_order() {
  rms::Arena& arena = rms::arena();
  // The root lock keeps the list from changing while it is walked; a nextQueue of 0 ends it.
  std::lock_guard lock(arena.root().lock);
  std::vector<std::uint32_t> pages;
  for (std::uint32_t page = arena.root().firstQueue; page != 0; page = rms::queue_at(arena, page).nextQueue)
    pages.push_back(page);
  return pages;
}

TEST_F(ServicesTest, QueuesAreCreatedInTableOrderWithTheCatchAllFirst) {
  start();
  std::vector<std::uint32_t> ours;
  for (const Subscription& subscription : context_->subscriptions) ours.push_back(subscription.queue.get());
  std::vector<std::uint32_t> inBusOrder = bus_queue_order();
  // Drops queues that are not this context's, such as those left by earlier starts in the same
  // process, so only this context's order is compared.
  std::erase_if(inBusOrder, [&](std::uint32_t page) { return std::ranges::find(ours, page) == ours.end(); });
  EXPECT_EQ(inBusOrder, ours);
  EXPECT_EQ(subscription_table()[LogSubscription].pattern, "*");
}

// A tag that each pattern of the table accepts and no other pattern does.
std::string own_tag(std::string_view pattern) {
  std::string tag(pattern);
  // A pattern such as "Ab*" gives "Ab".
  std::erase(tag, '*');
  return tag;
}

TEST_F(ServicesTest, KeyPicDeleteReachesOnlyTheCatchAllAndTheKeypicDeleteQueues) {
  start();
  // Quiet the services' own workers, so that only this test's events travel.
  stop_services(*context_);
  // Joining ensures no service worker still takes or answers events once the test's own queues
  // exist.
  for (Subscription& subscription : context_->subscriptions) subscription.worker.join();

  const auto& table = subscription_table();
  std::array<rms::QueueRef, SubscriptionCount> queues;
  for (std::size_t index = 0; index < SubscriptionCount; ++index)
    queues[index].reset(rms::create_queue(table[index].pattern));

  rms::publish("KeyPicDelete", "k.png");
  rms::publish("KeyPicDeleteX", "k.png");
  // Index 1 onwards leaves out the catch-all, whose own tag would be empty.
  for (std::size_t index = 1; index < SubscriptionCount; ++index) rms::publish(own_tag(table[index].pattern));

  auto next_tag = [](const rms::QueueRef& queue) {
    std::string tag;
    rms::Value value;
    queue.receive(tag, value);
    return tag;
  };
  EXPECT_EQ(next_tag(queues[LogSubscription]), "KeyPicDelete");
  EXPECT_EQ(next_tag(queues[LogSubscription]), "KeyPicDeleteX");
  for (std::size_t index = 1; index < SubscriptionCount; ++index) {
    // Only the keypic-delete queue has already received "KeyPicDelete", ahead of its own tag;
    // every other queue's first event is its own tag.
    const std::string expected = index == KeypicDeleteSubscription ? "KeyPicDelete" : own_tag(table[index].pattern);
    EXPECT_EQ(next_tag(queues[index]), expected) << table[index].pattern;
  }
  EXPECT_EQ(next_tag(queues[KeypicDeleteSubscription]), "KeyPicDelete");  // its own tag, not KeyPicDeleteX
}

// Runs the shutdown step on another thread and tells whether it ended in time.
bool ends_promptly(std::function<void()> step) {
  auto done = std::async(std::launch::async, std::move(step));
  // The 20-second bound makes a stuck worker fail the test rather than hang it.
  return done.wait_for(20s) == std::future_status::ready;
}

TEST_F(ServicesTest, StopEndsEveryWorkerAlsoOneInsideABindingRequest) {
  start();
  const std::string folder = home().string();
  rms::publish("KeyPicBind1", folder);
  rms::publish("KeyPicBind2", "half.png");  // the other two never come
  // Waiting for this line ensures the binding request is half done when the stop arrives.
  ASSERT_TRUE(window_->wait_for_log_line("tag=KeyPicBind2"));

  ASSERT_TRUE(ends_promptly([&] {
    stop_services(*context_);
    for (Subscription& subscription : context_->subscriptions) subscription.worker.join();
  }));
  std::lock_guard lock(context_->bindingsLock);
  // The unfinished binding leaves no entry behind.
  EXPECT_TRUE(context_->bindings.empty());
}

TEST_F(ServicesTest, DestructionEndsWorkersThatWereNeverStopped) {
  start();
  rms::publish("KeyPicBind1", home().string());
  // Without stop_services, the context's destruction alone must end the workers, including one
  // inside a binding request.
  ASSERT_TRUE(ends_promptly([&] { context_.reset(); }));
}

}  // namespace
}  // namespace morva::test
