// The key cache: a binding's keypic harvested once for its file operations,
// the kept keys those of a fresh harvest in every mode and cipher, and every
// change that must harvest afresh or wipe the kept keys.
#include "services/key_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

#include "drive_fixture.h"
#include "engine_helpers.h"
#include "services/decryption.h"
#include "services/service_context.h"

namespace morva::test {
namespace {

// These are log-line prefixes counted with log_count: a harvest logs the first, and each use of
// the cached keys logs the second.
constexpr const char* Harvested = "... decode,hash,harvest(of ";
constexpr const char* Reused = "... keys of the binding's keypic reused (";

class KeyCacheTest : public DriveTest {
 protected:
  fs::path keypic() const { return home() / ".keypics" / Keypic; }

  // Encrypts a file into the home folder as a drop does.
  fs::path drop(const std::string& name, const std::string& plaintext) {
    // Counting before publishing lets drop wait for exactly one more encrypt log, however many
    // drops came earlier.
    const std::size_t done = log_count("... encrypt took ");
    publish_pair("EncryptUnknownSrc", outside_file(name, plaintext), "EncryptUnknownDst", home());
    EXPECT_TRUE(wait_for_logs("... encrypt took ", done + 1));
    return home() / name;
  }

  // The vector of an engine of its own for the settings of the moment.
  std::vector<std::string> own_arguments(const std::string& pin, const char* direction, const fs::path& input,
                                         const fs::path& output) const {
    // Encryption values 0, 1 and 2 index this table, so the setting must stay within that range.
    static constexpr const char* Ciphers[] = {"a", "x", "ax"};
    // The harvest mode, pool size and cipher are those of the context at the moment of the call,
    // so a standalone engine harvests what the cache should hold for the same settings.
    return {"-p",
            pin,
            "-m",
            KeyEngine::kHarvestModeNames[static_cast<std::size_t>(context_->harvestMode.load())],
            "-o",
            std::to_string(keyPoolSize.load()),
            "-c",
            Ciphers[context_->encryption.load()],
            direction,
            "-ff",
            "-t",
            input.string(),
            "-u",
            output.string(),
            keypic().string()};
  }

  // The plaintext of a drive file as an engine that harvests the keypic itself decrypts it.
  std::string decrypted_afresh(const fs::path& file, const std::string& pin = Pin) const {
    const fs::path plain = temp_.path() / (file.filename().string() + ".afresh");
    KeyEngine engine;
    parse(engine, own_arguments(pin, "-d", file, plain));
    engine.diagnostics = nullptr;
    engine.run();
    engine.decrypt();
    return readFile(plain);
  }

  // The plaintext of a drive file as the command-line engine decrypts it.
  std::string decrypted_by_morvakey(const fs::path& file) const {
    const fs::path plain = temp_.path() / (file.filename().string() + ".morvakey");
    std::string command = MORVA_CLI_PATH;
    for (const std::string& argument : own_arguments(Pin, "-d", file, plain)) command += " '" + argument + "'";
    // Stdin comes from /dev/null so the engine cannot wait for input, and stderr is discarded; a
    // nonzero exit status fails the check and prints the command.
    EXPECT_EQ(std::system((command + " </dev/null 2>/dev/null").c_str()), 0) << command;
    return readFile(plain);
  }

  // Makes a drive file with an engine that harvests the keypic itself.
  fs::path encrypted_afresh(const std::string& name, const std::string& plaintext) const {
    const fs::path plain = temp_.path() / (name + ".plain");
    writeFile(plain, plaintext);
    KeyEngine engine;
    parse(engine, own_arguments(Pin, "-e", plain, home() / name));
    engine.diagnostics = nullptr;
    engine.run();
    engine.encrypt();
    return home() / name;
  }
};

// Holds an index into KeyEngine::kHarvestModeNames and an encryption index into the cipher table
// of own_arguments.
struct Setting {
  std::int32_t harvestMode;
  std::int32_t encryption;
};

class KeptKeysTest : public KeyCacheTest, public ::testing::WithParamInterface<Setting> {};

TEST_P(KeptKeysTest, AreTheKeysOfAFreshHarvestBothWays) {
  start_drive();
  context_->harvestMode = GetParam().harvestMode;
  context_->encryption = GetParam().encryption;
  bind(home());  // harvests for the check of the keys
  const std::string first = patternBytes(3000, 1);
  const std::string second = patternBytes(5000, 2);
  const std::string third = patternBytes(7000, 3);

  drop("first.txt", first);
  const fs::path served = drop("second.txt", second);
  // The harvest made by the bind is the only one; both drops reuse its keys.
  EXPECT_EQ(log_count(Harvested), 1u);
  EXPECT_EQ(log_count(Reused), 2u);
  // The served file must decrypt both through the command-line engine and through a fresh
  // in-process harvest, which shows that the cached keys equal freshly harvested ones.
  EXPECT_EQ(decrypted_by_morvakey(served), second);
  EXPECT_EQ(decrypted_afresh(served), second);

  KeyEngine opened;
  // This checks the other direction: a file made by a fresh harvest is decrypted by decrypt_file
  // through the cache, which raises the reuse count to 3 with still just one harvest.
  ASSERT_TRUE(decrypt_file(*context_, encrypted_afresh("third.txt", third).string(), opened, std::nullopt));
  EXPECT_EQ(opened.outputBuffer, third);
  EXPECT_TRUE(wait_for_logs(Reused, 3));
  EXPECT_EQ(log_count(Harvested), 1u);
}

// Harvest modes 0 to 5 each appear, and each cipher from 0 to 2 appears more than once; a test
// name is the mode name followed by the cipher number.
INSTANTIATE_TEST_SUITE_P(ModesAndCiphers, KeptKeysTest,
                         ::testing::Values(Setting{0, 0}, Setting{0, 1}, Setting{0, 2}, Setting{1, 1}, Setting{2, 2},
                                           Setting{3, 0}, Setting{4, 1}, Setting{5, 2}),
                         [](const auto& row) {
                           return std::string(KeyEngine::kHarvestModeNames[row.param.harvestMode]) + "_" +
                                  std::to_string(row.param.encryption);
                         });

enum class Change { Cipher, HarvestMode, KeysToHarvest, OtherPin, SameBindingAgain, KeypicReplaced, KeypicRewritten };

// harvestsAfresh tells whether the change must trigger a second harvest before the next drop.
struct ChangeCase {
  const char* name;
  Change change;
  bool harvestsAfresh;
};

class ChangeBetweenFilesTest : public KeyCacheTest, public ::testing::WithParamInterface<ChangeCase> {
 protected:
  static constexpr const char* OtherPin = "other-pin-135790";

  void make(Change change) {
    // The keypic's write time is read before any change, so the two keypic cases can set it from
    // the original.
    const fs::file_time_type written = fs::last_write_time(keypic());
    switch (change) {
      case Change::Cipher: context_->encryption = 2; break;
      case Change::HarvestMode: context_->harvestMode = 4; break;
      case Change::KeysToHarvest: keyPoolSize = TestKeys / 2; break;
      case Change::OtherPin: rebind(OtherPin); break;
      case Change::SameBindingAgain: rebind(Pin); break;
      case Change::KeypicReplaced: {  // the same bytes and time under a new identity
        const fs::path copy = temp_.path() / "copy.ppm";
        fs::copy_file(keypic(), copy);
        fs::last_write_time(copy, written);
        // The rename puts a different file in the keypic's place with equal bytes and time, so
        // only the file's identity changes.
        fs::rename(copy, keypic());
        break;
      }
      case Change::KeypicRewritten:  // other pixels, the same size, in the same file
        writeNoisyPpm(keypic(), 200, 200, 8);
        // The time moves one second forward, so the rewritten keypic differs from the original in
        // its write time as well as its pixels.
        fs::last_write_time(keypic(), written + 1s);
        break;
    }
  }

  void rebind(const std::string& pin) {
    bind(home(), pin);
    // The second "Creating binding" log is the rebind's, as the first came from the test's own
    // bind.
    ASSERT_TRUE(wait_for_logs("Creating binding for PIN", 2));
    pin_ = pin;
  }

  // pin_ follows the latest binding, so decrypted_afresh uses the PIN that the second file was
  // encrypted under.
  std::string pin_ = Pin;
};

TEST_P(ChangeBetweenFilesTest, HarvestsAfreshExactlyWhenThePoolOrTheKeypicMayDiffer) {
  start_drive();
  bind(home());
  drop("first.txt", "first");
  make(GetParam().change);
  const fs::path second = drop("second.txt", "second");
  // A cipher change or the same binding made again reuses the keys. A new harvest mode, pool size,
  // PIN, keypic identity or keypic content forces a second harvest.
  EXPECT_EQ(log_count(Harvested), GetParam().harvestsAfresh ? 2u : 1u);
  EXPECT_EQ(decrypted_afresh(second, pin_), "second");
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangeBetweenFilesTest,
                         ::testing::Values(ChangeCase{"Cipher", Change::Cipher, false},
                                           ChangeCase{"HarvestMode", Change::HarvestMode, true},
                                           ChangeCase{"KeysToHarvest", Change::KeysToHarvest, true},
                                           ChangeCase{"OtherPin", Change::OtherPin, true},
                                           ChangeCase{"SameBindingAgain", Change::SameBindingAgain, false},
                                           ChangeCase{"KeypicReplaced", Change::KeypicReplaced, true},
                                           ChangeCase{"KeypicRewritten", Change::KeypicRewritten, true}),
                         [](const auto& row) { return std::string(row.param.name); });

enum class Ending { BindingExpired, BindingReplaced, KeypicDeleted, ServicesStopped, AllBindingsEnded };

class KeptKeysWipedTest : public KeyCacheTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(KeptKeysWipedTest, WhenTheirBindingOrKeypicEnds) {
  start_drive();
  bind(home());
  drop("first.txt", "first");
  // Exactly one binding's keys are cached after the first drop, so emptying the cache shows a wipe
  // and not a cache that was never filled.
  ASSERT_EQ(context_->keyCache.size(), 1u);
  switch (GetParam()) {
    // The clock moves 601 seconds past MayFirst13h, so the binding has expired by the time the
    // check runs.
    case Ending::BindingExpired: set_time(MayFirst13h + 601s); break;
    case Ending::BindingReplaced:  // by one that harvests nothing yet
      // The new binding is for the same folder and keypic with another PIN, so the old entry must
      // go without any new one replacing it.
      bind_folder(*context_, home().string(), Keypic, "other-pin-135790", ticks_since_1970(MayFirst13h) / 10'000'000);
      break;
    case Ending::KeypicDeleted: rms::publish("KeyPicDelete", keypic().string()); break;
    case Ending::ServicesStopped: stop_services(*context_); break;
    case Ending::AllBindingsEnded: end_all_bindings(*context_, "the session was locked"); break;
  }
  // The cache is polled for up to five seconds rather than checked once.
  EXPECT_TRUE(eventually([&] { return context_->keyCache.size() == 0; }, 5s));
}

INSTANTIATE_TEST_SUITE_P(Endings, KeptKeysWipedTest,
                         ::testing::Values(Ending::BindingExpired, Ending::BindingReplaced, Ending::KeypicDeleted,
                                           Ending::ServicesStopped, Ending::AllBindingsEnded));

// Twelve threads, six per PIN, reach one cache together; the latch releases them all at the same
// moment.
TEST(KeyCacheThreads, RequestsForOneEntryAtOnceWaitForOneHarvest) {
  TempDir dir;
  writeNoisyPpm(dir / "key.ppm", 1200, 1200, 5);  // a harvest long enough for all to meet
  KeyCache cache;
  constexpr int PerPin = 6;
  const std::string pins[] = {"first-246810", "second-135791"};
  // Calls are counted per PIN, and a call counts only when run returns true, so each PIN is
  // expected to reach exactly one.
  std::atomic<int> harvests[2]{0, 0};
  std::vector<KeyEngine> engines(2 * PerPin);
  std::latch together(2 * PerPin);
  std::vector<std::jthread> threads;
  for (int i = 0; i < 2 * PerPin; ++i)
    threads.emplace_back([&, i] {
      KeyEngine& engine = engines[static_cast<std::size_t>(i)];
      parse(engine, {"-p", pins[i % 2], "-o", "64", "-d", "-f_", "-t", dir / "none", dir / "key.ppm"});
      engine.diagnostics = nullptr;
      together.arrive_and_wait();
      if (cache.run(engine, dir.path().string(), std::numeric_limits<std::int64_t>::max())) ++harvests[i % 2];
    });
  // Clearing the jthreads joins every thread before any result is read.
  threads.clear();
  EXPECT_EQ(harvests[0], 1);
  EXPECT_EQ(harvests[1], 1);
  EXPECT_EQ(cache.size(), 2u);
  // Engines with even indexes use the first PIN and those with odd indexes the second, so each is
  // compared with engine 0 or engine 1 of its own PIN.
  for (int i = 2; i < 2 * PerPin; ++i) EXPECT_EQ(engines[static_cast<std::size_t>(i)].pool, engines[i % 2].pool) << i;
  EXPECT_NE(engines[0].pool, engines[1].pool);
}

}  // namespace
}  // namespace morva::test
