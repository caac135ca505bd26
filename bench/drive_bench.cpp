// The drive at work: a folder dropped into the drive is encrypted file by
// file through the services, as the window makes them do. Two folders: 200
// small files (4 KiB) and 5 files of 64 MiB. Each run reports files per
// second, MB/s of plaintext, and the share of the wall time that went into
// decoding, hashing and harvesting the keypic (counter keypic_share), which
// every file pays again. The keypic is a 12-megapixel photo-like JPEG, the
// keys 1024 of lowxor at 256 bits, the cipher AES-GCM; verbose logging is
// off so that the log does not trace every event.

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "bus/queue.h"
#include "services/bindings.h"
#include "services/main_window.h"
#include "services/service_context.h"
#include "test_pictures.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A main window that only reads the log: it counts finished files and adds
// up the keypic times the encryption worker reports.
class TimingWindow : public morva::MainWindowOperations {
 public:
  void SetDriveCaption(const fs::path&) override {}
  morva::TreeItem EnsureTreeItem(const fs::path&) override { return morva::TreeItem::None; }
  morva::TreeItem FindTreeItem(const fs::path&) override { return morva::TreeItem::None; }
  void DeleteTreeItem(morva::TreeItem) override {}
  std::int32_t InsertFileItem(const fs::path&, bool) override { return 0; }
  void RemoveFileItem(const fs::path&) override {}
  void SortFileView(std::int32_t, bool) override {}
  morva::SortState GetSortState() override { return {}; }
  void SetFileViewRedraw(bool) override {}
  void ClearFileView() override {}
  void ClearKeypicView() override {}
  std::int64_t AddKeypicIcon(const morva::IconImage&, const fs::path&, bool) override { return 0; }
  std::int32_t InsertKeypicItem(const fs::path&, std::int64_t) override { return 0; }
  void RemoveKeypicItem(const fs::path&) override {}

  void AppendLogLine(const std::string& line) override {
    std::lock_guard lock(mutex_);
    long long keys = 0, decodeMs = 0, hashMs = 0, harvestUs = 0;
    if (std::sscanf(line.c_str() + 20, "... decode,hash,harvest(of %lld keys) took %lldms,%lldms,%lldmus", &keys,
                    &decodeMs, &hashMs, &harvestUs) == 4)
      keypicMicros_ += (decodeMs + hashMs) * 1000 + harvestUs;
    if (line.find("... encrypt took") != std::string::npos) ++finished_;
    if (line.find("ERROR") != std::string::npos || line.find("exception") != std::string::npos) failure_ = line;
    changed_.notify_all();
  }

  // Waits until `files` files are encrypted; returns the keypic time in seconds.
  double wait_for(std::size_t files) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return finished_ >= files || !failure_.empty(); });
    if (!failure_.empty()) throw std::runtime_error(failure_);
    const double seconds = double(keypicMicros_) / 1e6;
    finished_ = 0;
    keypicMicros_ = 0;
    return seconds;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t finished_ = 0;
  long long keypicMicros_ = 0;
  std::string failure_;
};

struct Drive {
  morva::test::TempDir dir;
  fs::path home = dir.path() / "MorvaDrive";
  std::shared_ptr<TimingWindow> window = std::make_shared<TimingWindow>();
  morva::ServiceContext context;

  Drive() {
    morva::set_main_window(window);
    morva::start_services(context, home.string());
    context.verboseLogging = false;
    morva::test::writeNoisyJpeg(home / ".keypics" / "keypic.jpg", 4000, 3000, 11);
    const auto expiry = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch() + std::chrono::hours(10));
    rms::publish_group({rms::Event("KeyPicBind1", home.string()), rms::Event("KeyPicBind2", "keypic.jpg"),
                        rms::Event("KeyPicBind3", "482913"), rms::Event("KeyPicBind4", std::int64_t{expiry.count()})});
    while (!morva::find_binding(context, home.string(), true).found)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~Drive() { morva::set_main_window(nullptr); }
};

Drive& drive() {
  static Drive instance;
  return instance;
}

void EncryptFolder(benchmark::State& state, std::size_t files, std::size_t bytes) {
  Drive& d = drive();
  const fs::path source = d.dir.path() / ("source-" + std::to_string(files));
  fs::create_directories(source);
  const std::string content = morva::test::patternBytes(bytes, 5);
  for (std::size_t file = 0; file < files; ++file)
    morva::test::writeFile(source / ("file" + std::to_string(file)), content);

  double keypicSeconds = 0;
  double wallSeconds = 0;
  for (auto _ : state) {
    fs::remove_all(d.home / source.filename());
    const auto start = Clock::now();
    rms::publish_group(
        {rms::Event("EncryptUnknownSrc", source.string()), rms::Event("EncryptUnknownDst", d.home.string())});
    keypicSeconds += d.window->wait_for(files);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    wallSeconds += seconds;
    state.SetIterationTime(seconds);
  }
  const double runs = double(state.iterations());
  state.counters["files_per_s"] = double(files) * runs / wallSeconds;
  state.counters["MB_per_s"] = double(files * bytes) * runs / wallSeconds / 1e6;
  state.counters["keypic_share"] = keypicSeconds / wallSeconds;
  fs::remove_all(source);
}

BENCHMARK_CAPTURE(EncryptFolder, small_files_200x4KiB, 200, 4096)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(EncryptFolder, large_files_5x64MiB, 5, 64u << 20)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
