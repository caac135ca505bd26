#pragma once

// The main window as the drive services see it. Each operation runs on the
// window's thread and returns when it is done: a worker's call waits while
// the window's event loop carries it out, a call on the window's thread runs
// at once. The window's thread never waits for a worker, so every call
// completes as long as that thread handles events. Once the window is gone
// the operations do nothing and return empty results.
//
// Log lines alone need not wait: a burst of them (the lines of thousands
// of files cancelled at once) goes on without waiting for the window, up
// to a bound, so that the event log, and the bus behind it, keep moving
// while the window catches up. Beyond the bound a line waits like any call.

#include <QPointer>
#include <atomic>
#include <memory>

#include "services/main_window.h"
#include "services/service_context.h"

namespace morva {

class VeltDlg;

class MainWindowBridge : public MainWindowOperations {
 public:
  // Made on the window's thread.
  MainWindowBridge(VeltDlg* window, const ServiceContext& context);

  void SetDriveCaption(const std::filesystem::path& relativeFolder) override;
  TreeItem EnsureTreeItem(const std::filesystem::path& folder) override;
  void EnsureTreeItems(const std::vector<std::filesystem::path>& folders) override;
  TreeItem FindTreeItem(const std::filesystem::path& folder) override;
  void DeleteTreeItem(TreeItem item) override;
  void DeleteTreeItems(const std::vector<std::filesystem::path>& folders) override;
  std::int32_t InsertFileItem(const std::filesystem::path& entry, bool isFolder) override;
  void InsertFileItems(const std::vector<ListedEntry>& entries) override;
  void RemoveFileItem(const std::filesystem::path& entry) override;
  void RemoveFileItems(const std::vector<std::filesystem::path>& entries) override;
  void SortFileView(std::int32_t column, bool descending) override;
  SortState GetSortState() override;
  void SetFileViewRedraw(bool on) override;
  void ClearFileView() override;
  void ClearKeypicView() override;
  std::int64_t AddKeypicIcon(const IconImage& icon, const std::filesystem::path& keypic, bool addRow) override;
  std::int32_t InsertKeypicItem(const std::filesystem::path& keypic, std::int64_t imageIndex) override;
  void RemoveKeypicItem(const std::filesystem::path& keypic) override;
  void AppendLogLine(const std::string& line) override;
  void ReportRefusal(const Refusal& refusal) override;
  // Asks over the window while it is the services' main window: once the
  // program is ending there is no one to answer.
  std::optional<ConflictAnswer> AskNameConflict(const NameConflict& conflict) override;

 private:
  // Runs the operation on the window's thread with the window, or returns
  // the empty result when the window is gone.
  template <typename Operation>
  auto on_window(Operation operation);

  // The window, read on the window's thread only, and the log lines on
  // their way to it; shared with the lines still under way.
  struct Window {
    QPointer<VeltDlg> dialog;
    std::atomic<int> linesUnderWay{0};
  };
  const std::shared_ptr<Window> window_;
  const ServiceContext& context_;
};

}  // namespace morva
