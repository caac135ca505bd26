/*
 * Keeps the window's file rows, folder tree and keypic rows in step with the folder shown, from a
 * background thread. start creates the watch and launches run, which waits for a gathered batch
 * from watch_->next and applies it through follow while holding viewsLock_. show, called by the
 * folder-open worker, records the new folder_ and hands back that same lock still held, so no
 * batch is applied until the listing ends. follow drops batches for any folder other than folder_.
 * A failure in next ends the thread, while a failure applying one batch is logged and the loop
 * continues.
 */
#include "services/folder_follower.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include "services/checked_filesystem.h"
#include "services/drive_paths.h"
#include "services/folder_changes.h"
#include "services/folder_listing.h"
#include "services/main_window.h"
#include "services/paced_requests.h"
#include "services/service_context.h"
#include "services/service_log.h"
#include "services/worker_loop.h"

namespace morva {

namespace fs = std::filesystem;

namespace {

// Long enough to take a burst of changes in as one, short enough to look
// immediate.
constexpr std::chrono::milliseconds Gathering{250};

// Whether anything, even a dangling link, has that name.
bool entry_exists(const fs::path& entry) {
  // symlink_status does not follow links, so a dangling link still counts; a status that cannot be
  // read counts as missing.
  std::error_code error;
  return fs::exists(fs::symlink_status(entry, error));
}

// Each changed name is checked again as it stands now, so a name made and removed within one batch
// counts only as removed. A missing name loses its row and tree item. An existing one gets a row
// only if shown_entry accepts it.
void follow_entries(const ServiceContext& context, const FolderChanges& changes, MainWindowOperations& window) {
  std::vector<ListedEntry> rows;
  std::vector<fs::path> treeFolders;
  std::vector<fs::path> gone;
  for (const std::string& name : changes.entries) {
    const fs::path entry = changes.folder / name;
    if (!entry_exists(entry)) {
      // shown_entry never gives temporary files a row, so their removal is not passed on.
      if (!is_temporary_file(entry)) gone.push_back(entry);
    } else if (const auto shown = shown_entry(context, entry, checked::is_folder(entry, "directory_entry::status"))) {
      rows.push_back(shown->row);
      if (shown->inTree) treeFolders.push_back(entry);
    }
  }
  if (!gone.empty()) {
    window.RemoveFileItems(gone);
    window.DeleteTreeItems(gone);
  }
  // Tree items are ensured before the rows go in, as FileRowBatches also orders them.
  if (!treeFolders.empty()) window.EnsureTreeItems(treeFolders);
  // Each row goes on top of the one before: reversed, the new rows read in
  // name order at the top of the view.
  std::reverse(rows.begin(), rows.end());
  if (!rows.empty()) window.InsertFileItems(rows);
}

// Keypics sit under ".keypics" in the followed folder. One that exists goes through show_keypic,
// which inserts a row from a recorded icon or requests a decode. One that is missing loses its
// row.
void follow_keypics(ServiceContext& context, const FolderChanges& changes, MainWindowOperations& window) {
  for (const std::string& name : changes.keypics) {
    const fs::path keypic = changes.folder / ".keypics" / name;
    if (entry_exists(keypic))
      show_keypic(context, changes.folder, keypic, &window);
    else
      window.RemoveKeypicItem(keypic);
  }
}

}  // namespace

FolderFollower::FolderFollower() = default;

// Joining here keeps the thread, which uses this object, from outliving it.
FolderFollower::~FolderFollower() { join(); }

void FolderFollower::start(ServiceContext& context) {
  try {
    // run dereferences watch_ without a check, so the thread starts only once the watch exists.
    watch_ = std::make_unique<FolderChangeWatch>();
  } catch (const std::exception& error) {
    publish_log(fmt::format("ERROR: changes made by other programs show only after Refresh: {}", error.what()));
    return;
  }
  // context is captured by reference and must outlive the thread, that is, until join.
  thread_ = std::jthread([this, &context](std::stop_token stop) { run(stop, context); });
}

// Does not wait; join does.
void FolderFollower::stop() { thread_.request_stop(); }

void FolderFollower::join() {
  // The joinable test lets join run twice, once explicitly and once from the destructor.
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
}

std::unique_lock<std::mutex> FolderFollower::show(const fs::path& folder) {
  std::unique_lock lock(viewsLock_);
  // folder_ changes even when watching fails, so batches for the previous folder are still
  // dropped.
  folder_ = folder;
  if (watch_) {
    try {
      watch_->watch(folder);
    } catch (const std::exception& error) {
      publish_log(fmt::format("ERROR: changes that other programs make in {} show only after Refresh: {}",
                              folder.string(), error.what()));
    }
  }
  // Returned still locked: run's next batch waits until the caller releases it.
  return lock;
}

void FolderFollower::run(std::stop_token stop, ServiceContext& context) {
  const FailureReport report = log_failure_with("ERROR: ");
  for (;;) {
    std::optional<FolderChanges> changes;
    try {
      // Blocks until changes have gathered for Gathering or a stop is requested; an empty result
      // ends the loop.
      changes = watch_->next(stop, Gathering);
    } catch (...) {
      report_current_failure(report);
      return;
    }
    if (!changes) return;
    try {
      // Same lock as show, so a batch never interleaves with a listing.
      const std::lock_guard lock(viewsLock_);
      follow(context, *changes);
    } catch (...) {
      report_current_failure(report);
    }
  }
}

void FolderFollower::follow(ServiceContext& context, const FolderChanges& changes) {
  // Changes of a folder no longer shown are over.
  if (changes.folder != folder_) return;
  // A lost batch cannot be applied by difference, so a FolderOpen request relists folder_ from
  // scratch.
  if (changes.lost) {
    publish_request({rms::Event("FolderOpen", folder_.string())});
    return;
  }
  const auto window = main_window();
  // Without a window there are no views to update, and the batch is dropped.
  if (!window) return;
  follow_entries(context, changes, *window);
  follow_keypics(context, changes, *window);
}

}  // namespace morva
