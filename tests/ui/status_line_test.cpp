// The status line: the words of the work counts, and the binding of the
// folder shown counting down on the services' clock.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <QLabel>
#include <atomic>
#include <chrono>
#include <filesystem>

#include "services/bindings.h"
#include "services/service_context.h"
#include "services/utc_text.h"
#include "ui/window/work_status_line.h"
#include "ui_fixture.h"

namespace morva::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(WorkText, SaysWhatIsQueuedDoneFailedAndCancelledAndWhatRuns) {
  WorkCounts counts;
  EXPECT_EQ(work_text(counts), "No file work");
  counts.queued = 12'345;
  counts.running = 2;
  counts.done = 1'000;
  counts.bytesQueued = 30'000'000;
  counts.bytesDone = 1'200'000;
  counts.currentFile = "/outside/photos/a.jpg";
  EXPECT_EQ(work_text(counts), "11,343 queued, 1,000 done, 1.2 MB of 30.0 MB; encrypting a.jpg");
  counts.currentKind = WorkKind::Copy;
  EXPECT_EQ(work_text(counts), "11,343 queued, 1,000 done, 1.2 MB of 30.0 MB; copying a.jpg");
  counts.running = 0;
  counts.failed = 3;
  counts.cancelled = 11'342;
  counts.bytesCancelled = 28'000'000;
  EXPECT_EQ(work_text(counts), "0 queued, 1,000 done, 3 failed, 11,342 cancelled, 1.2 MB of 2.0 MB");
}

// One file of 2.2 GB half encrypted: the words and the bar show it.
TEST(WorkText, TheBytesOfTheRunningFileCountAsTheyPass) {
  WorkCounts counts;
  counts.queued = 1;
  counts.running = 1;
  counts.bytesQueued = 2'200'000'000;
  counts.bytesRunning = 1'100'000'000;
  counts.currentFile = "/outside/film.mkv";
  EXPECT_EQ(work_text(counts), "0 queued, 0 done, 1.1 GB of 2.2 GB; encrypting film.mkv");
  EXPECT_EQ(progress_steps(counts), (std::pair{5'000, 10'000}));
}

// A drop of 10,000 files counted whole, 2,723 of them settled: the bar is
// not full. Failed and cancelled files count as come.
TEST(WorkText, TheBarShowsTheSettledShareOfTheWholeDrop) {
  WorkCounts counts;
  counts.queued = 10'000;
  counts.done = 2'000;
  counts.failed = 500;
  counts.cancelled = 223;
  counts.bytesQueued = 10'000 * 4096;
  counts.bytesDone = 2'000 * 4096;
  counts.bytesFailed = 500 * 4096;
  counts.bytesCancelled = 223 * 4096;
  EXPECT_EQ(progress_steps(counts), (std::pair{2'723, 10'000}));
  counts.bytesQueued = counts.bytesDone = counts.bytesFailed = counts.bytesCancelled = 0;
  EXPECT_EQ(progress_steps(counts), (std::pair{2'723, 10'000}));
}

class StatusLine : public UiTest {
 protected:
  StatusLine() {
    context_.clock = [this] { return std::chrono::system_clock::time_point(Ticks(now_.load())); };
    start_services(context_, home().string());
  }

  std::string binding_shown() {
    line_.refresh();
    return line_.bindingLabel().text().toStdString();
  }

  void advance(Ticks by) { now_ += by.count(); }

  // At 2024-05-01 13:00:00 UTC.
  std::atomic<std::int64_t> now_{ticks_since_1970(std::chrono::sys_seconds(1'714'568'400s))};
  ServiceContext context_;
  WorkStatusLine line_{context_, nullptr};
};

TEST_F(StatusLine, TheBindingOfTheFolderShownCountsDownToNoBinding) {
  EXPECT_EQ(binding_shown(), "No binding");
  // The top folder by its name, a folder below by its path from there.
  const auto bound = [](const std::string& folder, const char* keypic, const char* left) {
    return fmt::format("Bound: folder \u201c{}\u201d with {}, {} left", folder, keypic, left);
  };
  const std::string top = fs::path(home()).filename().string();
  ASSERT_FALSE(top.empty());
  const fs::path photos = fs::current_path() / "photos";
  fs::create_directories(photos / ".keypics");
  bind_folder(context_, fs::current_path().string(), "key.ppm", "246810", 1'714'568'400 + 600);
  EXPECT_EQ(binding_shown(), bound(top, "key.ppm", "10:00"));
  advance(1s);
  EXPECT_EQ(binding_shown(), bound(top, "key.ppm", "9:59"));
  advance(568s);
  EXPECT_EQ(binding_shown(), bound(top, "key.ppm", "0:31"));
  // The last 30 seconds say that it ends.
  const std::string endsSoon = " (ends soon: bind again to go on)";
  advance(1s);
  EXPECT_EQ(binding_shown(), bound(top, "key.ppm", "0:30") + endsSoon);
  // A part of a second left still shows as a second.
  advance(29s + 500ms);
  EXPECT_EQ(binding_shown(), bound(top, "key.ppm", "0:01") + endsSoon);
  // A folder below is governed by the binding above it.
  fs::current_path(photos);
  EXPECT_EQ(binding_shown(), bound(top, "key.ppm", "0:01") + endsSoon);
  bind_folder(context_, photos.string(), "moon.ppm", "246810", 1'714'568'400 + 1200);
  EXPECT_EQ(binding_shown(), bound("photos", "moon.ppm", "10:01"));
  advance(500ms);
  fs::current_path(home());
  EXPECT_EQ(binding_shown(), "No binding");
}

}  // namespace
}  // namespace morva::test
