/*
 * Runs three request workers that open, create or delete drive folders and entries and keep the
 * window in step. open_folder checks and canonicalizes the folder, makes it the current directory
 * and takes the follower's lock. It then fills the tree, the keypic view and the file view. The
 * file view is refilled with redraw off through FileRowBatches, then sorted by the window's sort
 * state.
 */
#include "services/folder_workers.h"

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "services/checked_filesystem.h"
#include "services/drive_bounds.h"
#include "services/drive_paths.h"
#include "services/drive_removal.h"
#include "services/folder_listing.h"
#include "services/main_window.h"
#include "services/service_context.h"
#include "services/service_log.h"
#include "services/worker_loop.h"

namespace morva {

namespace fs = std::filesystem;

namespace {

// Keeps the file view's repainting off while it is refilled, and turns it
// back on however the refill ends.
class FileViewRedrawOff {
 public:
  explicit FileViewRedrawOff(std::shared_ptr<MainWindowOperations> window) : window_(std::move(window)) {
    // Construction and destruction are paired, so redraw comes back on even when the refill
    // throws.
    if (window_) window_->SetFileViewRedraw(false);
  }
  ~FileViewRedrawOff() {
    if (window_) window_->SetFileViewRedraw(true);
  }
  FileViewRedrawOff(const FileViewRedrawOff&) = delete;
  FileViewRedrawOff& operator=(const FileViewRedrawOff&) = delete;

 private:
  std::shared_ptr<MainWindowOperations> window_;
};

void list_keypics(ServiceContext& context, const fs::path& folder, MainWindowOperations* window) {
  if (window) window->ClearKeypicView();
  for (const fs::path& keypic : checked::folder_entries(folder / ".keypics"))
    show_keypic(context, folder, keypic, window);
}

// Gathers listed entries and hands them to the file view, and sub-folders
// to the folder tree, a batch at a time: a big folder reaches the window in
// a few calls, and its first rows soon after the listing starts.
class FileRowBatches {
 public:
  explicit FileRowBatches(MainWindowOperations& window) : window_(window) {}

  void add(const ShownEntry& entry) {
    // The wait is measured from the first entry of each batch.
    if (batch_.empty()) started_ = std::chrono::steady_clock::now();
    if (entry.inTree) treeFolders_.push_back(entry.row.path);
    batch_.push_back(entry.row);
    // Flushes at 5000 entries or once 50 ms have passed since the batch began. Time is checked
    // only when an entry is added, so the last entries wait for an explicit flush.
    if (batch_.size() >= MaxEntries || std::chrono::steady_clock::now() - started_ >= MaxWait) flush();
  }

  void flush() {
    // Tree items go before the rows that show the same folders.
    if (!treeFolders_.empty()) window_.EnsureTreeItems(treeFolders_);
    if (!batch_.empty()) window_.InsertFileItems(batch_);
    treeFolders_.clear();
    batch_.clear();
  }

 private:
  static constexpr std::size_t MaxEntries = 5000;
  static constexpr std::chrono::milliseconds MaxWait{50};

  MainWindowOperations& window_;
  std::vector<ListedEntry> batch_;
  std::vector<fs::path> treeFolders_;
  std::chrono::steady_clock::time_point started_;
};

void list_entries(const ServiceContext& context, const fs::path& folder,
                  const std::shared_ptr<MainWindowOperations>& window) {
  // With no window nothing is listed; list_keypics may still have published decode requests.
  if (!window) return;
  const FileViewRedrawOff redrawOff(window);
  // rows is declared after redrawOff, so it is destroyed first and redraw returns after any final
  // flush.
  window->ClearFileView();
  FileRowBatches rows(*window);
  try {
    for (const fs::directory_entry& entry : checked::folder_entries(folder)) {
      if (const auto shown = shown_entry(context, entry.path(), checked::is_folder(entry, "directory_entry::status")))
        rows.add(*shown);
    }
  } catch (...) {
    // The entries listed before the failure are shown, as they came.
    rows.flush();
    throw;
  }
  rows.flush();
  // Rows arrive in listing order, so the view is re-sorted by its current column and direction.
  const SortState sort = window->GetSortState();
  window->SortFileView(sort.column, sort.descending);
}

void open_folder(ServiceContext& context, const std::string& folderText) {
  // The ".keypics" test runs on the text as given, before links are resolved.
  if (!checked::exists(fs::path(folderText) / ".keypics")) {
    publish_log(fmt::format("ERROR: attempted open of illegal folder {}", folderText));
    return;
  }
  // The drive bounds are checked on the canonical path, with links resolved.
  const fs::path folder = checked::canonical(folderText);
  require_inside_drive(context, folder, "not opened");
  checked::current_path(folder);
  // Held while the views are filled: what other programs change meanwhile
  // follows the listing.
  const auto following = context.folderFollower.show(folder);
  publish_log(fmt::format("Opening {}", folder.string()));
  const auto window = main_window();
  if (window) window->EnsureTreeItem(folder);
  list_keypics(context, folder, window.get());
  list_entries(context, folder, window);
}

// One plain name: a folder of that name lands right inside the parent.
bool plain_folder_name(const std::string& name) {
  // The two-character view includes the NUL byte, so neither '/' nor NUL may appear.
  return !name.empty() && name != "." && name != ".." && name != ".keypics" &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
}

void create_folder(const ServiceContext& context, const std::string& parent, const std::string& name) {
  if (!plain_folder_name(name)) {
    publish_log(fmt::format("ERROR: illegal folder name '{}'", name));
    report_refusal({RefusalKind::FolderNotMade, name, "the name is not allowed", std::nullopt});
    return;
  }
  const fs::path folder = fs::path(parent) / name;
  require_inside_drive(context, folder, "nothing created");
  require_new_drive_entry(folder, "nothing created");
  publish_log(fmt::format("Creating {} [and .keypics]", folder.string()));
  checked::create_directory(folder);
  checked::create_directory(folder / ".keypics");
  const auto window = main_window();
  if (!window) return;
  // A row is added only when the parent is the folder now listed; the tree item is ensured either
  // way.
  if (is_current_directory(parent)) window->InsertFileItem(folder, true);
  window->EnsureTreeItem(folder);
}

void delete_entry(const ServiceContext& context, const std::string& pathText) {
  publish_log(fmt::format("Deleting file (OR folder) {}", pathText));
  const fs::path path(pathText);
  require_removable_inside_drive(context, path, "nothing deleted");
  // Read before removal, while the path still exists.
  const bool wasFolder = checked::is_folder(path);
  // When nothing was removed, the views are left as they are.
  if (remove_from_drive(context, path, "nothing deleted") == 0) return;
  const auto window = main_window();
  if (!window) return;
  window->RemoveFileItem(path);
  if (!wasFolder) return;
  if (const TreeItem item = window->FindTreeItem(path); item != TreeItem::None) window->DeleteTreeItem(item);
}

}  // namespace

void folder_new_worker(std::stop_token stop, ServiceContext& context) {
  run_worker_loop(stop, context.subscriptions[FolderNewSubscription].queue,
                  text_pair_handler([&context](const std::string& parent, const std::string& name) {
                    create_folder(context, parent, name);
                  }),
                  log_failure_with("ERROR: "));
}

void folder_open_worker(std::stop_token stop, ServiceContext& context) {
  run_worker_loop(
      stop, context.subscriptions[FolderOpenSubscription].queue,
      [&context](RequestReader& reader) { open_folder(context, reader.text()); }, log_failure_with("ERROR: "));
}

void unknown_delete_worker(std::stop_token stop, ServiceContext& context) {
  run_worker_loop(
      stop, context.subscriptions[UnknownDeleteSubscription].queue,
      [&context](RequestReader& reader) { delete_entry(context, reader.text()); }, log_failure_with("ERROR: "));
}

}  // namespace morva
