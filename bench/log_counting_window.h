// A main window for the drive benchmarks that only reads the log: it counts
// the files encrypted and the keypic harvests, adds up the time that the
// harvests report, and lets a benchmark wait for a line.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

#include "services/main_window.h"

namespace morva::bench {

// What the log told of one folder's encryption.
struct LoggedRun {
  std::size_t harvests = 0;
  // Decoding, hashing and harvesting, added up over the harvests.
  double keypicSeconds = 0;
};

// Counts "... encrypt took" lines as files, whether their keys were
// harvested or came from a key cache, and "decode,hash,harvest" lines as
// harvests.
class LogCountingWindow : public MainWindowOperations {
 public:
  void SetDriveCaption(const std::filesystem::path&) override {}
  TreeItem EnsureTreeItem(const std::filesystem::path&) override { return TreeItem::None; }
  TreeItem FindTreeItem(const std::filesystem::path&) override { return TreeItem::None; }
  void DeleteTreeItem(TreeItem) override {}
  std::int32_t InsertFileItem(const std::filesystem::path&, bool) override { return 0; }
  void RemoveFileItem(const std::filesystem::path&) override {}
  void SortFileView(std::int32_t, bool) override {}
  SortState GetSortState() override { return {}; }
  void SetFileViewRedraw(bool) override {}
  void ClearFileView() override {}
  void ClearKeypicView() override {}
  std::int64_t AddKeypicIcon(const IconImage&, const std::filesystem::path&, bool) override { return 0; }
  std::int32_t InsertKeypicItem(const std::filesystem::path&, std::int64_t) override { return 0; }
  void RemoveKeypicItem(const std::filesystem::path&) override {}

  void AppendLogLine(const std::string& line) override {
    std::lock_guard lock(mutex_);
    // After the time stamp "YYYY-MM-DD HH:MM:SS ".
    constexpr std::size_t TextOffset = 20;
    long long keys = 0, decodeMs = 0, hashMs = 0, harvestUs = 0;
    if (line.size() > TextOffset &&
        std::sscanf(line.c_str() + TextOffset, "... decode,hash,harvest(of %lld keys) took %lldms,%lldms,%lldmus",
                    &keys, &decodeMs, &hashMs, &harvestUs) == 4) {
      ++run_.harvests;
      run_.keypicSeconds += double((decodeMs + hashMs) * 1000 + harvestUs) / 1e6;
    }
    if (line.find("... encrypt took") != std::string::npos) ++finished_;
    if (line.find("Creating binding") != std::string::npos) ++bindings_;
    if (line.find("ERROR") != std::string::npos || line.find("exception") != std::string::npos) failure_ = line;
    lastLine_ = line;
    changed_.notify_all();
  }

  // Waits until a binding has been made and starts counting afresh: the
  // harvest a new binding makes is no file's.
  void wait_for_binding() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return bindings_ > 0 || !failure_.empty(); });
    if (!failure_.empty()) throw std::runtime_error(failure_);
    finished_ = 0;
    run_ = LoggedRun{};
  }

  // Waits until the last line logged is one that matches, failures or not.
  void wait_for_line(const std::function<bool(const std::string&)>& matches) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return matches(lastLine_); });
  }

  // Waits until `files` files are encrypted and starts counting afresh;
  // throws the first failure logged.
  LoggedRun wait_for(std::size_t files) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return finished_ >= files || !failure_.empty(); });
    if (!failure_.empty()) throw std::runtime_error(failure_);
    finished_ = 0;
    return std::exchange(run_, LoggedRun{});
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t finished_ = 0;
  std::size_t bindings_ = 0;
  LoggedRun run_;
  std::string failure_;
  std::string lastLine_;
};

}  // namespace morva::bench
