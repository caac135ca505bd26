// A main window for tests: it records every operation as a line of text and
// collects the log pane's lines, and lets a test wait for what the workers
// do on their own threads.
#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "services/main_window.h"

namespace morva::test {

class RecordingMainWindow : public MainWindowOperations {
 public:
  void SetDriveCaption(const std::filesystem::path& relativeFolder) override {
    record(fmt::format("SetDriveCaption {}", relativeFolder.string()));
  }
  TreeItem EnsureTreeItem(const std::filesystem::path& folder) override {
    return TreeItem{record(fmt::format("EnsureTreeItem {}", folder.string()))};
  }
  TreeItem FindTreeItem(const std::filesystem::path& folder) override {
    return TreeItem{record(fmt::format("FindTreeItem {}", folder.string()))};
  }
  void DeleteTreeItem(TreeItem item) override {
    record(fmt::format("DeleteTreeItem {}", static_cast<std::uintptr_t>(item)));
  }
  std::int32_t InsertFileItem(const std::filesystem::path& entry, bool isFolder) override {
    const auto row = record(fmt::format("InsertFileItem {} {}", entry.string(), isFolder ? "folder" : "file"));
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !holdingFileRows_; });
    return static_cast<std::int32_t>(row);
  }
  // Records each entry of the batch as a call of its own.
  void InsertFileItems(const std::vector<ListedEntry>& entries) override {
    for (const ListedEntry& entry : entries)
      record(fmt::format("InsertFileItems {} {}", entry.path.string(), entry.isFolder ? "folder" : "file"));
  }
  void RemoveFileItem(const std::filesystem::path& entry) override {
    record(fmt::format("RemoveFileItem {}", entry.string()));
  }
  void SortFileView(std::int32_t column, bool descending) override {
    record(fmt::format("SortFileView {} {}", column, descending));
  }
  SortState GetSortState() override {
    record("GetSortState");
    return SortState{};
  }
  void SetFileViewRedraw(bool on) override { record(fmt::format("SetFileViewRedraw {}", on)); }
  void ClearFileView() override { record("ClearFileView"); }
  void ClearKeypicView() override { record("ClearKeypicView"); }
  std::int64_t AddKeypicIcon(const IconImage& icon, const std::filesystem::path& keypic, bool addRow) override {
    return static_cast<std::int64_t>(
        record(fmt::format("AddKeypicIcon {}x{} {} {}", icon.width, icon.height, keypic.string(), addRow)));
  }
  std::int32_t InsertKeypicItem(const std::filesystem::path& keypic, std::int64_t imageIndex) override {
    return static_cast<std::int32_t>(record(fmt::format("InsertKeypicItem {} {}", keypic.string(), imageIndex)));
  }
  void RemoveKeypicItem(const std::filesystem::path& keypic) override {
    record(fmt::format("RemoveKeypicItem {}", keypic.string()));
  }

  // Records the question and gives the next of the answers set, taking a
  // moment as a user does; unanswered once they are used up.
  std::optional<ConflictAnswer> AskNameConflict(const NameConflict& conflict) override {
    record(fmt::format("AskNameConflict {} {}", conflict.driveFile.string(), conflict.dropped.string()));
    {
      std::lock_guard lock(mutex_);
      mostQuestionsAtOnce_ = std::max(mostQuestionsAtOnce_, ++questionsOpen_);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::lock_guard lock(mutex_);
    --questionsOpen_;
    if (conflictAnswers_.empty()) return std::nullopt;
    const ConflictAnswer answer = conflictAnswers_.front();
    conflictAnswers_.pop_front();
    return answer;
  }

  void answer_conflicts(std::deque<ConflictAnswer> answers) {
    std::lock_guard lock(mutex_);
    conflictAnswers_ = std::move(answers);
  }

  // The most name conflict questions that were open at one moment.
  int most_questions_at_once() const {
    std::lock_guard lock(mutex_);
    return mostQuestionsAtOnce_;
  }

  void AppendLogLine(const std::string& line) override {
    std::lock_guard lock(mutex_);
    if (!failingText_.empty() && line.find(failingText_) != std::string::npos)
      throw std::runtime_error("the log pane refused a line");
    logLines_.push_back(line);
    changed_.notify_all();
  }

  // While held, InsertFileItem records its call and then waits, as a busy
  // window keeps its callers waiting, until the rows are let go.
  void hold_file_rows(bool held) {
    std::lock_guard lock(mutex_);
    holdingFileRows_ = held;
    changed_.notify_all();
  }

  // AppendLogLine throws std::runtime_error for lines that contain the text.
  void refuse_log_lines_with(std::string text) {
    std::lock_guard lock(mutex_);
    failingText_ = std::move(text);
  }

  std::vector<std::string> log_lines() const {
    std::lock_guard lock(mutex_);
    return logLines_;
  }

  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  // Waits until a log line contains the text; returns that line, or nothing
  // after the timeout.
  std::optional<std::string> wait_for_log_line(const std::string& text,
                                               std::chrono::seconds timeout = std::chrono::seconds(30)) const {
    std::unique_lock lock(mutex_);
    std::optional<std::string> found;
    changed_.wait_for(lock, timeout, [&] {
      const auto line = std::find_if(logLines_.begin(), logLines_.end(), [&](const std::string& candidate) {
        return candidate.find(text) != std::string::npos;
      });
      if (line != logLines_.end()) found = *line;
      return found.has_value();
    });
    return found;
  }

 private:
  // Records the call; returns its 1-based number, which the fake hands out
  // as tree item, row or image index.
  std::size_t record(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
    changed_.notify_all();
    return calls_.size();
  }

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> calls_;
  std::vector<std::string> logLines_;
  std::string failingText_;
  bool holdingFileRows_ = false;
  std::deque<ConflictAnswer> conflictAnswers_;
  int questionsOpen_ = 0;
  int mostQuestionsAtOnce_ = 0;
};

}  // namespace morva::test
