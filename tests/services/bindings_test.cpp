/*
 * Tests how a folder's binding of a PIN and keypic is found, extended, replaced and ended.
 * FindBindingTest puts bindings straight into the context's map under its lock and calls
 * find_binding on a context that is never started, so only the home path and the map take part.
 * BindWorkerTest starts the services, asks for bindings by publishing the four KeyPicBind events
 * as one group, and then polls the map until the worker has stored the expected PIN. The last test
 * runs a whole drive to show that a keypic whose harvest is too plain is refused for binding and
 * for encryption.
 */
#include "services/bindings.h"

#include <gmock/gmock.h>

#include <limits>
#include <mutex>

#include "bus/queue.h"
#include "drive_fixture.h"

namespace morva::test {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// Expiries are kept in these ticks, so a request's expiry in seconds is multiplied by this: 60
// seconds become 600,000,000 ticks.
constexpr std::int64_t TicksPerSecond = 10'000'000;

// A drive of folders X, X/Y and X/Y/Z below home, looked up on a context
// that is not started: find_binding needs only the home folder and the map.
class FindBindingTest : public ServicesTest {
 protected:
  // Creating Z makes X and Y too, so every folder the lookups start from exists. The home path is
  // set by hand because the context is never started.
  FindBindingTest() {
    fs::create_directories(z_);
    context_ = make_context();
    context_->homePath = home();
  }

  // insert_or_assign replaces any earlier binding of the same folder. The keypic name is the PIN
  // plus ".png", so a lookup's result can be matched to its binding by either field.
  void bind(const fs::path& folder, const std::string& pin, std::int64_t expiry) {
    std::lock_guard lock(context_->bindingsLock);
    context_->bindings.insert_or_assign(folder.string(), Binding{expiry, pin, pin + ".png"});
  }

  bool bound(const fs::path& folder) {
    std::lock_guard lock(context_->bindingsLock);
    return context_->bindings.contains(folder.string());
  }

  std::int64_t expiry_of(const fs::path& folder) {
    std::lock_guard lock(context_->bindingsLock);
    return context_->bindings.at(folder.string()).expiry;
  }

  // probe defaults to false, which makes a full lookup, the kind that may extend an expiry.
  BindingLookup lookup(const fs::path& folder, bool probe = false) {
    return find_binding(*context_, folder.string(), probe);
  }

  // Negative seconds give an expiry that has already passed.
  std::int64_t in_seconds(std::int64_t seconds) const { return now_ticks() + seconds * TicksPerSecond; }

  const fs::path x_ = home() / "X";
  const fs::path y_ = x_ / "Y";
  const fs::path z_ = y_ / "Z";
};

// An expiry one tick ahead is still found. An expiry equal to now is not, and that lookup also
// erases the entry, so a binding ends at its expiry.
TEST_F(FindBindingTest, ABindingEndsExactlyAtItsExpiryAndIsErased) {
  bind(x_, "one", now_ticks() + 1);
  EXPECT_TRUE(lookup(x_).found);
  bind(x_, "one", now_ticks());
  EXPECT_FALSE(lookup(x_).found);
  EXPECT_FALSE(bound(x_));
}

// The walk goes up from Z and takes the first binding it meets, so Y's wins over home's even
// though it ends 540 seconds sooner.
TEST_F(FindBindingTest, TheNearestBindingWinsWhateverItsAge) {
  bind(home(), "home", in_seconds(600));
  bind(y_, "lower", in_seconds(60));  // ends before the home binding

  const BindingLookup fromZ = lookup(z_);
  EXPECT_TRUE(fromZ.found);
  EXPECT_EQ(fromZ.pin, "lower");
  EXPECT_EQ(fromZ.keypic, "lower.png");
  EXPECT_EQ(fromZ.folder, y_.string());
  EXPECT_EQ(fromZ.expiry, in_seconds(60));

  EXPECT_EQ(lookup(x_).folder, home().string());
  EXPECT_EQ(lookup(home()).pin, "home");  // the home folder's own binding
}

// Y's expired entry is met first. The walk erases it and goes on up to X instead of stopping.
TEST_F(FindBindingTest, AnExpiredLowerBindingIsErasedOnTheWayUp) {
  bind(x_, "upper", in_seconds(600));
  bind(y_, "expired", in_seconds(-1));
  const BindingLookup found = lookup(z_);
  EXPECT_EQ(found.pin, "upper");
  EXPECT_EQ(found.folder, x_.string());
  EXPECT_FALSE(bound(y_));
}

// With 9 seconds left, the first full lookup adds ten seconds, from 9 to 19, and stores the new
// expiry. The second lookup finds 19 left, which is not under ten, so it changes nothing.
TEST_F(FindBindingTest, AFullLookupInTheLastTenSecondsExtendsOnce) {
  bind(x_, "short", in_seconds(9));
  EXPECT_EQ(lookup(x_).expiry, in_seconds(19));
  EXPECT_EQ(lookup(x_).expiry, in_seconds(19));
  EXPECT_EQ(expiry_of(x_), in_seconds(19));

  // Exactly ten seconds left is not extended, so extension needs strictly less than ten.
  bind(y_, "ten", in_seconds(10));
  EXPECT_EQ(lookup(y_).expiry, in_seconds(10));
}

// Even with under ten seconds left, a probe leaves the expiry at 9. It reports the keypic and
// folder but gives an empty PIN.
TEST_F(FindBindingTest, AProbeNamesTheBindingAndItsKeypicWithoutItsPinAndExtendsNothing) {
  bind(x_, "secret", in_seconds(9));
  const BindingLookup probe = lookup(z_, true);
  EXPECT_TRUE(probe.found);
  EXPECT_EQ(probe.expiry, in_seconds(9));
  EXPECT_EQ(probe.pin, "");
  EXPECT_EQ(probe.keypic, "secret.png");
  EXPECT_EQ(probe.folder, x_.string());
  EXPECT_EQ(expiry_of(x_), in_seconds(9));
  // X's binding lies below home, so a walk starting at home never meets it.
  EXPECT_FALSE(lookup(home(), true).found);
}

// The walk from Z stops at home, so a binding on home's parent is not seen.
TEST_F(FindBindingTest, TheSearchStopsAtTheHomeFolder) {
  bind(temp_.path(), "above home", in_seconds(600));
  EXPECT_FALSE(lookup(z_).found);
  EXPECT_FALSE(lookup(home()).found);
}

// A folder outside home is walked up toward the root, so a binding on its parent is found.
TEST_F(FindBindingTest, OutsideTheHomeFolderTheSearchEndsAtTheRoot) {
  const fs::path outside = temp_.path() / "outside" / "deeper";
  fs::create_directories(outside);
  EXPECT_FALSE(lookup(outside).found);

  bind(temp_.path() / "outside", "outer", in_seconds(60));
  EXPECT_EQ(lookup(outside).pin, "outer");
}

// The lookup compares with home through std::filesystem::equivalent, which throws for a folder
// that does not exist. The error names the missing folder first and home second. The last check
// shows that bindingsLock is released when the exception leaves.
TEST_F(FindBindingTest, AFolderThatNoLongerExistsRaisesEquivalent) {
  const fs::path gone = x_ / "gone";
  try {
    lookup(gone);
    FAIL() << "no error";
  } catch (const fs::filesystem_error& error) {
    EXPECT_THAT(error.what(), HasSubstr("equivalent"));
    EXPECT_EQ(error.path1(), gone);
    EXPECT_EQ(error.path2(), home());
  }
  EXPECT_FALSE(context_->bindingsLock.held_by_caller());
}

// The bind worker on running services.
class BindWorkerTest : public ServicesTest {
 protected:
  // The four events go out as one group and carry the folder, keypic name, PIN and expiry in whole
  // seconds.
  void request_binding(const std::string& folder, const std::string& keypic, const std::string& pin,
                       std::int64_t seconds) {
    rms::publish_group({rms::Event("KeyPicBind1", folder), rms::Event("KeyPicBind2", keypic),
                        rms::Event("KeyPicBind3", pin), rms::Event("KeyPicBind4", seconds)});
  }

  // Waits until the folder's binding has the PIN.
  std::optional<Binding> binding_with_pin(const std::string& folder, const std::string& pin) {
    // found is set only when the stored PIN matches, so an older binding of the same folder keeps
    // the wait going.
    std::optional<Binding> found;
    eventually([&] {
      std::lock_guard lock(context_->bindingsLock);
      const auto entry = context_->bindings.find(folder);
      if (entry != context_->bindings.end() && entry->second.pin == pin) found = entry->second;
      return found.has_value();
    });
    return found;
  }
};

TEST_F(BindWorkerTest, MakesABindingAndHidesThePinInItsMessage) {
  start();
  const std::string folder = home().string();
  const std::int64_t seconds = 1'714'568'520;  // 2024-05-01 13:02:00
  // The PIN has eight digits but is logged as six asterisks. The test below shows the same mask
  // for the PIN "2", so the mask does not reveal a PIN's length.
  request_binding(folder, "pic.png", "98765432", seconds);

  EXPECT_EQ(window_->wait_for_log_line("Creating binding"),
            log_pane_line("Creating binding for PIN ****** valid until 2024-05-01 13:02:00.0000000 UTC"));
  // Verbose logging traces every event of the request, the PIN's masked.
  ASSERT_TRUE(context_->verboseLogging);
  // The trace checks below run only after the group's fourth event has been traced.
  EXPECT_TRUE(window_->wait_for_log_line("AutoLOG: tag=KeyPicBind4"));
  EXPECT_THAT(window_->log_lines(), Contains(HasSubstr("AutoLOG: tag=KeyPicBind3 data=****** ")));
  // The raw PIN appears in no log line at all.
  EXPECT_THAT(window_->log_lines(), Not(Contains(HasSubstr("98765432"))));
  const auto binding = binding_with_pin(folder, "98765432");
  ASSERT_TRUE(binding);
  // 1'714'568'520 seconds become 17,145,685,200,000,000 ticks.
  EXPECT_EQ(binding->expiry, seconds * TicksPerSecond);
  EXPECT_EQ(binding->keypic, "pic.png");
  EXPECT_TRUE(find_binding(*context_, folder, false).found);
}

TEST_F(BindWorkerTest, ANewBindingReplacesTheOldOneEvenWhenItEndsEarlier) {
  start();
  const std::string folder = home().string();
  request_binding(folder, "first.png", "111111", 1'714'572'000);
  ASSERT_TRUE(binding_with_pin(folder, "111111"));
  // This expiry is 3540 seconds earlier than the first one, yet it replaces the first binding.
  request_binding(folder, "second.png", "2", 1'714'568'460);
  const auto binding = binding_with_pin(folder, "2");
  ASSERT_TRUE(binding);
  EXPECT_EQ(binding->keypic, "second.png");
  EXPECT_EQ(binding->expiry, 1'714'568'460 * TicksPerSecond);
  EXPECT_TRUE(window_->wait_for_log_line("for PIN ****** valid until 2024-05-01 13:01:00.0000000 UTC"));
}

TEST_F(BindWorkerTest, AnExpiryBeyondTheCalendarIsHeldToItsLastSecond) {
  start();
  // The largest int64 count of seconds times 10,000,000 does not fit in int64. The expiry is held
  // to 253'402'300'799 seconds, the last second the log's calendar shows, and stored as that
  // number times the ticks.
  request_binding("/anywhere", "pic.png", "123456", std::numeric_limits<std::int64_t>::max());
  EXPECT_TRUE(window_->wait_for_log_line("valid until 9999-12-31 23:59:59.0000000 UTC"));
  const auto binding = binding_with_pin("/anywhere", "123456");
  ASSERT_TRUE(binding);
  EXPECT_EQ(binding->expiry, 253'402'300'799 * TicksPerSecond);
}

TEST_F(BindWorkerTest, EndingAllBindingsWipesEveryOneAndSaysWhy) {
  start();
  const std::string far = (home() / "far").string();
  fs::create_directories(far);
  request_binding(home().string(), "pic.png", "111111", 1'900'000'000);
  request_binding(far, "pic.png", "222222", 1'900'000'000);
  // This expiry already lies in the past, yet the entry is stored. That is why end_all_bindings
  // counts only 2 of the 3 entries while the map still ends empty.
  request_binding("/expired", "pic.png", "333333", 1'000'000'000);
  ASSERT_TRUE(binding_with_pin("/expired", "333333"));

  EXPECT_EQ(end_all_bindings(*context_, "the session was locked"), 2u);
  EXPECT_TRUE(window_->wait_for_log_line("Ended 2 bindings: the session was locked"));
  {
    std::lock_guard lock(context_->bindingsLock);
    EXPECT_TRUE(context_->bindings.empty());
  }
  // After the entries are wiped, not even a probe finds far's binding.
  EXPECT_FALSE(find_binding(*context_, far, true).found);
  // Nothing left to end: said as well, so that a command always answers.
  EXPECT_EQ(end_all_bindings(*context_, "asked for"), 0u);
  EXPECT_TRUE(window_->wait_for_log_line("Ended 0 bindings: asked for"));
  // A later binding is made as usual.
  request_binding(far, "pic.png", "444444", 1'900'000'000);
  EXPECT_TRUE(binding_with_pin(far, "444444"));
}

// Black and white halves: their lowxor keys look random, their product keys
// take two byte values.
TEST_F(DriveTest, APlainKeypicIsNeitherBoundNorUsedForEncryption) {
  start_drive();
  // The left 200 of the 400 columns are black and the rest white, so the picture has only two
  // colours.
  writePpm(home() / ".keypics" / "halves.ppm", 400, 300,
           [](std::uint64_t x, std::uint64_t, std::uint8_t rgb[3]) { rgb[0] = rgb[1] = rgb[2] = x < 200 ? 0 : 255; });
  const auto request_binding = [&] {
    rms::publish_group({rms::Event("KeyPicBind1", home().string()), rms::Event("KeyPicBind2", "halves.ppm"),
                        rms::Event("KeyPicBind3", Pin), rms::Event("KeyPicBind4", std::int64_t{1'900'000'000})});
  };
  const std::string refusal = "The keypic is too plain to give keys: its harvest has only ";
  const std::string advice =
      ", so anyone could decrypt what is encrypted with it. Choose a photo with detail as keypic.";

  // In product mode the plain keypic is refused with the reasons logged, and no binding is made.
  context_->harvestMode = 3;  // product
  request_binding();
  ASSERT_TRUE(wait_for_logs("ERROR: " + refusal));
  EXPECT_TRUE(wait_for_logs(advice));
  EXPECT_FALSE(find_binding(*context_, home().string(), true).found);

  // In lowxor mode the same keypic passes and is bound.
  context_->harvestMode = 0;  // lowxor
  request_binding();
  ASSERT_TRUE(eventually([&] { return find_binding(*context_, home().string(), true).found; }));
  // Returning to product mode makes encryption with the bound keypic fail, and no file is written
  // into home.
  context_->harvestMode = 3;
  publish_pair("EncryptUnknownSrc", outside_file("notes.txt", "private notes"), "EncryptUnknownDst", home());
  EXPECT_TRUE(wait_for_logs("QuorVane encrypt exception:" + refusal));
  EXPECT_FALSE(fs::exists(home() / "notes.txt"));
}

}  // namespace
}  // namespace morva::test
