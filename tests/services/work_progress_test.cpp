// The counts of the drive's file work (queued, done, failed, cancelled,
// bytes) as the real workers keep them, the Cancel that drops only what was
// queued before it, and a drop of many files that loses none.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "drive_fixture.h"
#include "services/drop_hand_off.h"
#include "services/file_work_pool.h"
#include "services/paced_requests.h"
#include "services/queued_requests.h"
#include "services/service_context.h"

namespace morva::test {
namespace {

class WorkProgressTest : public DriveTest {
 protected:
  WorkCounts counts(WorkKind kind) const { return context_->progress.counts(kind); }

  // Waits until `files` files of the kind are counted and all are settled.
  bool wait_until_settled(WorkKind kind, std::int64_t files) const {
    return eventually([&] {
      const WorkCounts now = counts(kind);
      return now.queued >= files && now.unsettled() == 0;
    });
  }

  // The regular files below a folder, keypics left out.
  static std::size_t files_below(const fs::path& folder) {
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      if (entry.is_regular_file() && entry.path().string().find(".keypics") == std::string::npos) ++files;
    return files;
  }

  // While the window holds the rows of the files that run, a Cancel drops
  // the files still waiting; the files that run finish, and a drop after the
  // Cancel is carried out whole. Returns the counts once all is settled.
  WorkCounts cancel_while_files_run(const std::vector<fs::path>& dropped, const fs::path& landing) {
    window_->hold_file_rows(true);
    context_->dropHandOff.hand_off(DropKind::Encrypt, dropped, home().string());
    const auto threads = static_cast<std::int64_t>(file_work_threads());
    EXPECT_TRUE(eventually([&] { return counts(WorkKind::Encryption).running == threads; }));
    waitingAtCancel_ = counts(WorkKind::Encryption).waiting();
    queuedAtCancel_ = counts(WorkKind::Encryption).queued;

    cancel_queued_work(*context_);
    const fs::path late = outside_file("late.txt", "after the cancel");
    context_->dropHandOff.hand_off(DropKind::Encrypt, {late}, landing.string());
    window_->hold_file_rows(false);
    EXPECT_TRUE(wait_until_settled(WorkKind::Encryption, threads + 1));
    // Nothing more trickles in once settled.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    // A file that was still being encrypted at the Cancel stops there and
    // leaves nothing; one that got as far as its row finishes.
    const WorkCounts encryption = counts(WorkKind::Encryption);
    EXPECT_LE(encryption.done, threads + 1);
    EXPECT_EQ(encryption.failed, 0);
    EXPECT_EQ(encryption.cancelled, encryption.queued - encryption.done);
    EXPECT_EQ(encryption.bytesCancelled, static_cast<std::uint64_t>(encryption.cancelled) * 10);
    EXPECT_EQ(files_below(landing), static_cast<std::size_t>(encryption.done));
    EXPECT_TRUE(fs::exists(landing / "late.txt"));
    // Each file the Cancel dropped is named.
    EXPECT_TRUE(eventually([&] { return log_count("Cancelled ") == static_cast<std::size_t>(encryption.cancelled); }));
    return encryption;
  }

  std::vector<fs::path> batch_of(int files) {
    std::vector<fs::path> batch;
    for (int file = 0; file < files; ++file)
      batch.push_back(outside_file(fmt::format("batch/{:03}.txt", file), "some bytes"));
    return batch;
  }

  static constexpr int Batch = 200;
  std::int64_t waitingAtCancel_ = 0;
  std::int64_t queuedAtCancel_ = 0;
};

TEST_F(WorkProgressTest, DroppedFilesAndTheFilesOfADroppedFolderAreCountedUntilDoneOrFailed) {
  start_drive();
  bind(home());
  const fs::path a = outside_file("a.txt", "aaaa");
  const fs::path b = outside_file("b.txt", "bbbbbb");
  const fs::path c = outside_file("F/c.txt", "ccc");
  outside_file("F/d.txt", "ddddd");
  context_->dropHandOff.hand_off(DropKind::Encrypt, {a, b, temp_.path() / "gone.txt", c.parent_path()},
                                 home().string());
  ASSERT_TRUE(wait_until_settled(WorkKind::Encryption, 5)) << fmt::format("{}", fmt::join(messages(), ""));
  WorkCounts encryption = counts(WorkKind::Encryption);
  EXPECT_EQ(encryption.queued, 5);
  EXPECT_EQ(encryption.done, 4);
  EXPECT_EQ(encryption.failed, 1);  // the file that is gone
  EXPECT_EQ(encryption.cancelled, 0);
  EXPECT_EQ(encryption.running, 0);
  EXPECT_EQ(encryption.bytesQueued, 18u);
  EXPECT_EQ(encryption.bytesDone, 18u);
  EXPECT_EQ(encryption.currentFile, "");

  // A drive file copies as stored; a plain file is refused as a copy.
  fs::create_directories(home() / "sub" / ".keypics");
  context_->dropHandOff.hand_off(DropKind::Copy, {home() / "a.txt", b}, (home() / "sub").string());
  ASSERT_TRUE(wait_until_settled(WorkKind::Copy, 2)) << fmt::format("{}", fmt::join(messages(), ""));
  const WorkCounts copies = counts(WorkKind::Copy);
  EXPECT_EQ(copies.queued, 2);
  EXPECT_EQ(copies.done, 1);
  EXPECT_EQ(copies.failed, 1);
  EXPECT_TRUE(fs::exists(home() / "sub" / "a.txt"));
  EXPECT_EQ(counts(WorkKind::Encryption).queued, 5);
}

TEST_F(WorkProgressTest, ACancelDropsTheDroppedFilesThatHaveNotStarted) {
  start_drive();
  bind(home());
  const WorkCounts encryption = cancel_while_files_run(batch_of(Batch), home());
  EXPECT_EQ(encryption.queued, Batch + 1);
  EXPECT_EQ(log_count(fmt::format("Cancelling {} queued files", waitingAtCancel_)), 1u);
}

// The whole tree counts from the start, also the files of the subfolders
// the walk has not come to, and the Cancel names and counts each file that
// the walk never handed on, so that the counts add up to the drop.
TEST_F(WorkProgressTest, ACancelEndsTheWalkOfADroppedFolderAndCountsAllOfIt) {
  start_drive();
  bind(home());
  const fs::path folder = batch_of(Batch).front().parent_path();
  for (const char* sub : {"one", "one/two", "three"})
    for (int file = 0; file < 30; ++file)
      outside_file(fs::path("batch") / sub / fmt::format("{:02}.txt", file), "some bytes");
  outside_file("batch/.keypics/k.ppm", "not a file of the drop");
  constexpr int Dropped = Batch + 90;
  // The files land in the folder shown, so that those that run wait there.
  const fs::path landing = home() / "batch";
  fs::create_directories(landing / ".keypics");
  fs::current_path(landing);
  const WorkCounts encryption = cancel_while_files_run({folder}, landing);
  EXPECT_EQ(queuedAtCancel_, Dropped);
  EXPECT_EQ(encryption.queued, Dropped + 1);
  EXPECT_EQ(encryption.done + encryption.failed + encryption.cancelled, encryption.queued);
  EXPECT_TRUE(eventually(
      [&] { return log_count(fmt::format("Cancelled {}", (folder / "one" / "two" / "29.txt").string())) == 1u; }));
}

// A file that is being encrypted shows its bytes coming, and a Cancel stops
// it: it counts as cancelled and nothing of it stays in the drive.
TEST_F(WorkProgressTest, ACancelStopsTheRunningFileAndLeavesNothingOfIt) {
  start_drive();
  bind(home());
  const fs::path big = outside_file("big.bin", "");
  fs::resize_file(big, std::uint64_t{1} << 30);  // sparse: quick to read
  context_->dropHandOff.hand_off(DropKind::Encrypt, {big}, home().string());
  ASSERT_TRUE(eventually([&] { return counts(WorkKind::Encryption).bytesRunning > 0; }));
  const WorkCounts running = counts(WorkKind::Encryption);
  EXPECT_EQ(running.running, 1);
  EXPECT_LT(running.bytesRunning, running.bytesQueued);
  cancel_queued_work(*context_);
  ASSERT_TRUE(wait_until_settled(WorkKind::Encryption, 1));
  const WorkCounts encryption = counts(WorkKind::Encryption);
  EXPECT_EQ(encryption.cancelled, 1);
  EXPECT_EQ(encryption.done + encryption.failed, 0);
  EXPECT_EQ(encryption.bytesRunning, 0u);
  EXPECT_EQ(encryption.bytesCancelled, std::uint64_t{1} << 30);
  // The log takes its lines after the counts have settled.
  EXPECT_TRUE(eventually([&] { return log_count(fmt::format("Cancelled {}", big.string())) == 1u; }));
  EXPECT_EQ(log_count("QuorVane encrypt exception"), 0u);
  for (const fs::directory_entry& entry : fs::directory_iterator(home()))
    EXPECT_EQ(entry.path().filename(), ".keypics") << "left behind: " << entry.path();
}

// Far more pairs than the bus holds at once: the hand-off publishes them
// paced, and each file reaches the file worker, which finds no binding.
TEST_F(WorkProgressTest, ADropOfTenThousandFilesLosesNone) {
  constexpr int Dropped = 10'000;
  start_drive();
  std::vector<fs::path> files;
  for (int file = 0; file < Dropped; ++file) files.push_back(outside_file(fmt::format("{:05}", file), ""));
  context_->dropHandOff.hand_off(DropKind::Encrypt, std::move(files), home().string());
  ASSERT_TRUE(eventually([&] { return counts(WorkKind::Encryption).failed == Dropped; }, 120s))
      << counts(WorkKind::Encryption).failed;
  EXPECT_EQ(counts(WorkKind::Encryption).queued, Dropped);
  EXPECT_TRUE(wait_for_logs("ERROR: no valid binding available on encrypt of ", Dropped));
  EXPECT_EQ(log_count("ERROR: no valid binding available on encrypt of "), static_cast<std::size_t>(Dropped));
  EXPECT_EQ(log_count("was not passed on"), 0u);
}

// The hand-off may be waiting for room in the bus as the program ends: it
// must let the services stop without delay.
TEST_F(WorkProgressTest, TheServicesStopWhileADropIsBeingHandedOn) {
  start_drive();
  std::vector<fs::path> files;
  for (int file = 0; file < 10'000; ++file) files.push_back(temp_.path() / "outside" / fmt::format("{:05}", file));
  context_->dropHandOff.hand_off(DropKind::Encrypt, files, home().string());
  ASSERT_TRUE(eventually([&] { return counts(WorkKind::Encryption).failed > 0; }));
  const auto stopping = std::chrono::steady_clock::now();
  context_.reset();
  // Not held until the pacing gives up.
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, RequestPatience);
}

}  // namespace
}  // namespace morva::test
