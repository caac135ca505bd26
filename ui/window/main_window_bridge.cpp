/*
 * Carries the services' calls to the main window onto the window's thread. on_window wraps each
 * operation in call_on_thread_of on the application object and returns its result. It reads the
 * window through a QPointer, so calls after the window has closed do nothing. Work that may be
 * slow, such as describing entries and making thumbnails, is done on the caller's thread first.
 * InsertFileItems describes large listings in parallel pieces. AppendLogLine posts lines without
 * waiting until a bound is reached.
 */
#include "ui/window/main_window_bridge.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <deque>
#include <future>
#include <type_traits>

#include "ui/dialogs/name_conflict_question.h"
#include "ui/files/drive_paths.h"
#include "ui/views/file_row.h"
#include "ui/views/file_view_model.h"
#include "ui/views/keypic_thumbnail.h"
#include "ui/window/ui_thread_call.h"
#include "ui/window/velt_dlg.h"

namespace morva {

namespace {

// Log lines on their way to the window without waiting, at most.
constexpr int MaxLinesUnderWay = 4096;

}  // namespace

MainWindowBridge::MainWindowBridge(VeltDlg* window, const ServiceContext& context)
    : window_(std::make_shared<Window>()), context_(context) {
  window_->dialog = window;
}

template <typename Operation>
auto MainWindowBridge::on_window(Operation operation) {
  // The application object outlives every window and every worker, so a
  // queued call always finds its receiver.
  return call_on_thread_of(QCoreApplication::instance(), [&] {
    using Result = std::invoke_result_t<Operation&, VeltDlg&>;
    VeltDlg* window = window_->dialog.data();
    if constexpr (std::is_void_v<Result>) {
      if (window) operation(*window);
    } else {
      // A window that is gone gives a value-initialized Result, such as an empty SortState or
      // TreeItem{}.
      return window ? operation(*window) : Result{};
    }
  });
}

void MainWindowBridge::SetDriveCaption(const std::filesystem::path& relativeFolder) {
  on_window([&](VeltDlg& window) { window.SetDriveCaption(relativeFolder); });
}

TreeItem MainWindowBridge::EnsureTreeItem(const std::filesystem::path& folder) {
  // The relative path and whether the folder is shown are worked out before the hop, on the
  // caller's thread.
  const std::filesystem::path relative = relative_to_home(folder, context_.homePath);
  const bool shown = is_folder_shown(folder);
  return on_window([&](VeltDlg& window) { return window.EnsureRelativeTreeItem(relative, shown); });
}

void MainWindowBridge::EnsureTreeItems(const std::vector<std::filesystem::path>& folders) {
  std::vector<std::pair<std::filesystem::path, bool>> places;
  places.reserve(folders.size());
  for (const std::filesystem::path& folder : folders)
    places.emplace_back(relative_to_home(folder, context_.homePath), is_folder_shown(folder));
  // One hop carries all the folders, rather than one hop per folder.
  on_window([&](VeltDlg& window) {
    for (const auto& [relative, shown] : places) window.EnsureRelativeTreeItem(relative, shown);
  });
}

TreeItem MainWindowBridge::FindTreeItem(const std::filesystem::path& folder) {
  return on_window([&](VeltDlg& window) { return window.FindTreeItem(folder); });
}

void MainWindowBridge::DeleteTreeItem(TreeItem item) {
  on_window([&](VeltDlg& window) { window.DeleteTreeItem(item); });
}

void MainWindowBridge::DeleteTreeItems(const std::vector<std::filesystem::path>& folders) {
  on_window([&](VeltDlg& window) {
    // A folder not in the tree is skipped.
    for (const std::filesystem::path& folder : folders)
      if (const TreeItem item = window.FindTreeItem(folder); item != TreeItem::None) window.DeleteTreeItem(item);
  });
}

std::int32_t MainWindowBridge::InsertFileItem(const std::filesystem::path& entry, bool isFolder) {
  // The entry is read on the calling thread, so that a slow disk stalls
  // the worker rather than the window.
  const FileRow row = describe_entry(entry, isFolder);
  return on_window([&](VeltDlg& window) { return window.InsertFileItem(row); });
}

void MainWindowBridge::InsertFileItems(const std::vector<ListedEntry>& entries) {
  // Texts and sort keys are made off the window's thread, a piece at a time:
  // two pieces are described side by side while the window takes in the
  // piece before them.
  constexpr std::size_t PieceEntries = 1000;
  constexpr std::size_t PiecesAtOnce = 2;
  const auto describe = [&entries](std::size_t first) {
    // Describing gives way to the window's thread, which must answer the
    // user meanwhile.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 5);
    // The last piece may be short: 2,500 entries give pieces starting at 0, 1000 and 2000, the
    // last of them with 500 entries.
    const std::size_t end = std::min(entries.size(), first + PieceEntries);
    std::vector<FileViewEntry> rows;
    rows.reserve(end - first);
    for (std::size_t entry = first; entry < end; ++entry)
      rows.push_back(file_view_entry(describe_entry(entries[entry].path, entries[entry].isFolder)));
    return rows;
  };
  // The futures are kept in the order of their pieces, so rows reach the window in listing order.
  std::deque<std::future<std::vector<FileViewEntry>>> described;
  StartedCall previous;
  const auto hand_over_first = [&] {
    std::vector<FileViewEntry> rows = described.front().get();
    described.pop_front();
    // The window must have taken the previous piece before the next is posted, so at most one
    // piece of rows waits in the queue at a time.
    previous.wait();
    // start_on_thread_of posts without waiting. The rows move into the call, and a window closed
    // meanwhile simply drops them.
    previous = start_on_thread_of(QCoreApplication::instance(), [this, rows = std::move(rows)]() mutable {
      if (VeltDlg* window = window_->dialog.data()) window->InsertFileItems(std::move(rows));
    });
  };
  for (std::size_t first = 0; first < entries.size(); first += PieceEntries) {
    described.push_back(std::async(std::launch::async, describe, first));
    // With two pieces under way, the oldest is handed over before a third starts. For 3,000
    // entries, piece 0 goes once pieces 0 and 1 run, piece 1 goes after piece 2 starts, and piece
    // 2 goes in the loop below.
    if (described.size() == PiecesAtOnce) hand_over_first();
  }
  while (!described.empty()) hand_over_first();
  // Returns only once the window has taken the last piece, like every other bridge call.
  previous.wait();
}

void MainWindowBridge::RemoveFileItem(const std::filesystem::path& entry) {
  on_window([&](VeltDlg& window) { window.RemoveFileItem(entry); });
}

void MainWindowBridge::RemoveFileItems(const std::vector<std::filesystem::path>& entries) {
  on_window([&](VeltDlg& window) { window.RemoveFileItems(entries); });
}

void MainWindowBridge::SortFileView(std::int32_t column, bool descending) {
  on_window([&](VeltDlg& window) { window.SortFileView(column, descending); });
}

SortState MainWindowBridge::GetSortState() {
  return on_window([](VeltDlg& window) { return window.GetSortState(); });
}

void MainWindowBridge::SetFileViewRedraw(bool on) {
  on_window([&](VeltDlg& window) { window.SetFileViewRedraw(on); });
}

void MainWindowBridge::ClearFileView() {
  on_window([](VeltDlg& window) { window.ClearFileView(); });
}

void MainWindowBridge::ClearKeypicView() {
  on_window([](VeltDlg& window) { window.ClearKeypicView(); });
}

std::int64_t MainWindowBridge::AddKeypicIcon(const IconImage& icon, const std::filesystem::path& keypic, bool addRow) {
  // The thumbnail is made on the caller's thread; only the finished image crosses to the window.
  const QImage thumbnail = keypic_thumbnail(icon);
  return on_window([&](VeltDlg& window) { return window.AddKeypicIcon(thumbnail, keypic, addRow); });
}

std::int32_t MainWindowBridge::InsertKeypicItem(const std::filesystem::path& keypic, std::int64_t imageIndex) {
  return on_window([&](VeltDlg& window) { return window.InsertKeypicItem(keypic, imageIndex); });
}

void MainWindowBridge::RemoveKeypicItem(const std::filesystem::path& keypic) {
  on_window([&](VeltDlg& window) { window.RemoveKeypicItem(keypic); });
}

void MainWindowBridge::AppendLogLine(const std::string& line) {
  // fetch_add counts the line as under way before the check. With 4096 already under way, the
  // count is undone and the line waits like any call, so a flood of lines cannot queue without
  // end.
  if (window_->linesUnderWay.fetch_add(1) < MaxLinesUnderWay) {
    // The lambda holds its own copies of the shared block and of the line, because AppendLogLine
    // returns before the lambda runs.
    start_on_thread_of(QCoreApplication::instance(), [window = window_, line] {
      // Decremented as the line is delivered, whether or not the window still exists.
      --window->linesUnderWay;
      // The QPointer is null once the window has been destroyed, and then the line is dropped.
      if (window->dialog) window->dialog->AppendLogLine(line);
    });
    return;
  }
  --window_->linesUnderWay;
  on_window([&](VeltDlg& window) { window.AppendLogLine(line); });
}

void MainWindowBridge::ReportRefusal(const Refusal& refusal) {
  on_window([&](VeltDlg& window) { window.ReportRefusal(refusal); });
}

std::optional<ConflictAnswer> MainWindowBridge::AskNameConflict(const NameConflict& conflict) {
  // Both files are read on the calling thread, as InsertFileItem reads its entry.
  const FileRow driveFile = describe_entry(conflict.driveFile, false);
  const FileRow dropped = describe_entry(conflict.dropped, false);
  // The drive file's folder is shown relative to the home folder; the dropped file's folder is
  // shown as its path was given.
  const NameConflictQuestion question{
      driveFile.name, relative_to_home(conflict.driveFile.parent_path(), context_.homePath).string(),
      conflict.dropped.parent_path().string(), {driveFile.size, driveFile.date}, {dropped.size, dropped.date}};
  return on_window([&](VeltDlg& window) -> std::optional<ConflictAnswer> {
    // A bridge that is no longer the services' main window gives no answer, just as a closed
    // window gives none.
    if (main_window().get() != this) return std::nullopt;
    return ask_name_conflict(&window, question);
  });
}

}  // namespace morva
