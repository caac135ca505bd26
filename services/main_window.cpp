/*
 * Holds the process-wide main window behind a mutex and gives the batch operations their default
 * form, each calling its single-item operation once per element, in order. The question and
 * refusal defaults do nothing.
 */
#include "services/main_window.h"

#include <mutex>
#include <utility>

namespace morva {

namespace {

std::mutex windowMutex;
std::shared_ptr<MainWindowOperations> currentWindow;

}  // namespace

void MainWindowOperations::EnsureTreeItems(const std::vector<std::filesystem::path>& folders) {
  for (const std::filesystem::path& folder : folders) EnsureTreeItem(folder);
}

void MainWindowOperations::DeleteTreeItems(const std::vector<std::filesystem::path>& folders) {
  for (const std::filesystem::path& folder : folders)
    if (const TreeItem item = FindTreeItem(folder); item != TreeItem::None) DeleteTreeItem(item);
}

void MainWindowOperations::InsertFileItems(const std::vector<ListedEntry>& entries) {
  for (const ListedEntry& entry : entries) InsertFileItem(entry.path, entry.isFolder);
}

void MainWindowOperations::RemoveFileItems(const std::vector<std::filesystem::path>& entries) {
  for (const std::filesystem::path& entry : entries) RemoveFileItem(entry);
}

std::optional<ConflictAnswer> MainWindowOperations::AskNameConflict(const NameConflict&) { return std::nullopt; }

void MainWindowOperations::ReportRefusal(const Refusal&) {}

void set_main_window(std::shared_ptr<MainWindowOperations> window) {
  // Declared outside the locked block, so the old window lives past the lock_guard.
  std::shared_ptr<MainWindowOperations> previous;
  {
    std::lock_guard lock(windowMutex);
    previous = std::exchange(currentWindow, std::move(window));
  }
  // The previous window, if this was its last owner, goes away outside the lock.
}

std::shared_ptr<MainWindowOperations> main_window() {
  std::lock_guard lock(windowMutex);
  // Returns a copy of the shared pointer, so the caller's reference keeps the window alive even if
  // set_main_window(nullptr) runs meanwhile.
  return currentWindow;
}

void report_refusal(const Refusal& refusal) {
  // The lock is held only while the pointer is copied, so ReportRefusal runs unlocked on whichever
  // window was installed at that moment.
  if (const auto window = main_window()) window->ReportRefusal(refusal);
}

}  // namespace morva
