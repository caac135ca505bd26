// Files encrypted side by side on the file threads: each arrives whole and
// decrypts, the log lines of one file stay together, a failing file neither
// stops the others nor ends a thread, and the pool holds its feeder back.
#include <fmt/format.h>
#include <gmock/gmock.h>

#include <atomic>
#include <latch>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

#include "drive_fixture.h"
#include "engine/key_engine.h"
#include "services/decryption.h"
#include "services/file_work_pool.h"

namespace morva::test {
namespace {

using ::testing::HasSubstr;

TEST(FileWorkPool, ATaskThatThrowsIsReportedAndTheThreadTakesTheNext) {
  std::mutex mutex;
  std::vector<std::string> reports;
  std::atomic<int> ran{0};
  {
    FileWorkPool pool(1, [&](std::string_view message) {
      std::lock_guard lock(mutex);
      reports.emplace_back(message);
    });
    for (int task = 0; task < 6; ++task)
      pool.submit([&ran, task] {
        ++ran;
        if (task == 1) throw std::runtime_error("file 1 failed");
        if (task == 3) throw task;
      });
  }  // every task handed in runs before the pool ends
  EXPECT_EQ(ran, 6);
  EXPECT_EQ(reports, (std::vector<std::string>{"file 1 failed", "unknown failure"}));
}

TEST(FileWorkPool, ASubmitWaitsWhileTheBacklogIsFull) {
  std::latch go(1);
  std::atomic<int> submitted{0};
  {
    FileWorkPool pool(1, [](std::string_view) {});
    std::jthread feeder([&] {
      for (int task = 0; task < 5; ++task) {
        pool.submit([&go] { go.wait(); });
        ++submitted;
      }
    });
    // One task runs and waits; two more wait for the thread, which is the
    // backlog of one thread; the fourth waits for room.
    ASSERT_TRUE(eventually([&] { return submitted == 3; }));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(submitted, 3);
    go.count_down();
  }
  EXPECT_EQ(submitted, 5);
}

TEST_F(DriveTest, TheFilesOfAFolderArriveWholeAndEachLogsItsLinesTogether) {
  start_drive();
  bind(home());
  const fs::path folder = temp_.path() / "outside" / "many";
  std::map<std::string, std::string> plains;  // file name -> bytes
  for (std::size_t file = 0; file < 4 * file_work_threads(); ++file) {
    const std::string name = fmt::format("f{:02}.bin", file);
    plains[name] = patternBytes(3000 + 997 * file, static_cast<unsigned>(file));
    outside_file(fs::path("many") / name, plains[name]);
  }

  publish_pair("EncryptUnknownSrc", folder, "EncryptUnknownDst", home());
  ASSERT_TRUE(wait_for_logs("... encrypt took ", plains.size()));

  const std::vector<std::string> lines = messages();
  for (const auto& [name, bytes] : plains) {
    SCOPED_TRACE(name);
    const auto first = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find("Encrypting " + (folder / name).string() + "...") != std::string::npos;
    });
    ASSERT_GE(lines.end() - first, 3);
    EXPECT_THAT(first[1], HasSubstr("... keys of the binding's keypic reused (16 keys)"));
    EXPECT_THAT(first[2], HasSubstr("... encrypt took "));
    KeyEngine engine;
    ASSERT_TRUE(decrypt_file(*context_, (home() / "many" / name).string(), engine, std::nullopt));
    EXPECT_TRUE(engine.outputBuffer == bytes);
  }
}

TEST_F(DriveTest, AFailingFileNeitherStopsTheOthersNorEndsAThread) {
  start_drive();
  bind(home());
  // More failures of each kind than there are threads: a thread that a
  // failure ended would leave the files after it undone.
  const std::size_t failures = 2 * file_work_threads();
  const fs::path outsideTheDrive = temp_.path() / "outside";
  for (std::size_t file = 0; file < failures; ++file) {
    // Fails in the engine, which the file's own work reports.
    publish_pair("EncryptFileSrc", outsideTheDrive / fmt::format("missing{}", file), "EncryptFileDst", home());
    // Fails before the engine; the file thread reports what is thrown.
    publish_pair("EncryptFileSrc", outside_file(fmt::format("astray{}", file), "astray"), "EncryptFileDst",
                 outsideTheDrive);
  }
  std::vector<fs::path> later;
  for (std::size_t file = 0; file < failures; ++file) {
    later.push_back(outside_file(fmt::format("later{}", file), fmt::format("later file {}", file)));
    publish_pair("EncryptFileSrc", later.back(), "EncryptFileDst", home());
  }

  for (std::size_t file = 0; file < failures; ++file)
    EXPECT_TRUE(wait_for_logs("QuorVane encrypt exception:Unable to open " +
                              (outsideTheDrive / fmt::format("missing{}", file)).string() +
                              ": No such file or directory"));
  EXPECT_TRUE(wait_for_logs("ERROR: " + outsideTheDrive.string() + " is not inside the drive", failures));
  for (std::size_t file = 0; file < failures; ++file) {
    const fs::path arrived = home() / later[file].filename();
    ASSERT_TRUE(wait_for_logs("Encrypting " + later[file].string() + "..."));
    KeyEngine engine;
    ASSERT_TRUE(decrypt_file(*context_, arrived.string(), engine, std::nullopt));
    EXPECT_EQ(engine.outputBuffer, fmt::format("later file {}", file));
  }
}

}  // namespace
}  // namespace morva::test
