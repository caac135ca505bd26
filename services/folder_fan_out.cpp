/*
 * Walks a dropped folder breadth-first through a deque of PendingFolder pairs: fan_out_folder
 * takes each pair in turn, visit recreates it in the drive and lists it, and pass_on turns each
 * entry into a file request through hand_on_file or into a further pending folder. The EntryTally,
 * shared by reference through DroppedEntry, matches the files found against the count made when
 * the drop was queued and settles what is left once the walk ends. A Cancel is checked per folder
 * and per entry against the drop's generation; from then on cancel_dropped_files counts and
 * cancels the files left instead of walking them.
 */
#include "services/folder_fan_out.h"

#include <fmt/format.h>

#include <algorithm>
#include <deque>
#include <exception>
#include <filesystem>

#include "services/checked_filesystem.h"
#include "services/drive_bounds.h"
#include "services/drive_paths.h"
#include "services/main_window.h"
#include "services/service_context.h"
#include "services/service_log.h"

namespace morva {

namespace fs = std::filesystem;

namespace {

// A folder still to visit and the drive folder it goes into.
struct PendingFolder {
  fs::path source;
  fs::path destination;
};

// One walk: where its files go, what ends it early, and what its files were
// counted as.
struct Walk {
  ServiceContext& context;
  std::stop_token stop;
  const DroppedEntry& entry;
  const FanOutTags& tags;

  bool cancelled() const { return cancelled_since(context, entry.generation); }
};

// Hands one entry on: a file as a request, a folder onto the walk's list.
void pass_on(const Walk& walk, const fs::path& entry, const PendingFolder& visited, const fs::path& resolvedSource,
             const fs::path& folder, std::deque<PendingFolder>& pending) {
  // Tested before the folder test, so a keypic store is neither walked nor handed on as a file.
  if (entry.filename() == ".keypics") {
    publish_log(fmt::format("Skipping keypic folder {}: keypics come into the drive through the keypic view only",
                            entry.string()));
  } else if (!checked::is_folder(entry, "directory_entry::status")) {
    walk.entry.tally.found(file_bytes(entry));
    hand_on_file(walk.context, walk.entry.generation, walk.tags, entry.string(), folder.string());
  } else if (lies_within(resolvedSource, entry)) {
    publish_log(
        fmt::format("ERROR: folder '{}' leads back into '{}' and is skipped", entry.string(), visited.source.string()));
  } else {
    // Pushed to the back, so every folder of this level is visited before any below it; its
    // destination is the folder just created.
    pending.push_back({entry, folder});
  }
}

// Recreates one folder in its destination and passes its entries on. A
// failure of one entry is that entry's ERROR line; the others go on.
void visit(const Walk& walk, const PendingFolder& visited, std::deque<PendingFolder>& pending) {
  const ServiceContext& context = walk.context;
  const fs::path folder = visited.destination / entry_name(visited.source);
  // Both checks throw before anything is created; fan_out_folder logs the throw and goes on with
  // the next pending folder.
  require_inside_drive(context, folder, "nothing created");
  require_new_drive_entry(folder, "nothing created");
  // Returns without throwing: the folder's files stay counted and are settled as failed once the
  // walk ends.
  if (lies_within(folder, visited.source)) {
    publish_log(fmt::format("ERROR: folder '{}' cannot go into '{}': it would land on itself or inside itself",
                            visited.source.string(), visited.destination.string()));
    return;
  }
  checked::create_directory(folder);
  checked::create_directory(folder / ".keypics");
  if (is_current_directory(visited.destination))
    if (const auto window = main_window()) window->InsertFileItem(folder, true);

  // Resolved once per folder, before listing, for the loop test in pass_on.
  const fs::path resolvedSource = checked::canonical(visited.source);
  for (const fs::path& entry : checked::folder_entries(visited.source)) {
    // A Cancel is tested before stop: after a Cancel the rest of this folder's entries are still
    // cancelled one by one, while a stop leaves them as they are.
    if (walk.cancelled()) {
      cancel_dropped_files(walk.context, walk.tags.kind, entry, walk.entry.tally);
      continue;
    }
    if (walk.stop.stop_requested()) return;
    try {
      pass_on(walk, entry, visited, resolvedSource, folder, pending);
    } catch (const std::exception& error) {
      log_not_passed_on(entry.string(), error.what());
    }
  }
}

}  // namespace

void hand_on_file(ServiceContext& context, Generation generation, const FanOutTags& tags, const std::string& file,
                  const std::string& folder) {
  try {
    publish_ticketed_request(context, tags.fileQueue, generation,
                             {rms::Event(tags.fileSource, file), rms::Event(tags.fileDestination, folder)}, file);
  } catch (const std::exception& error) {
    // The file was counted as queued already, so it moves from queued to failed.
    log_not_passed_on(file, error.what());
    context.progress.fail_queued_file(tags.kind, file_bytes(file));
  }
}

void EntryTally::found(std::uint64_t bytes) {
  // With the counted files used up, the file came since the drop was counted and is queued afresh.
  // Otherwise it takes one counted file and queues only the bytes beyond those counted: with 3
  // files and 100 bytes left, a 150-byte file queues 50 bytes and leaves 2 files and 0 bytes; a
  // 40-byte file leaves 2 files and 60 bytes.
  if (left_.files == 0) {
    progress_.queue_file(kind_, bytes);
    return;
  }
  --left_.files;
  if (bytes > left_.bytes) progress_.queue_files(kind_, 0, bytes - left_.bytes);
  left_.bytes -= std::min(bytes, left_.bytes);
}

void EntryTally::settle_rest(FileOutcome outcome) {
  progress_.settle_queued_files(kind_, left_.files, left_.bytes, outcome);
  // Zeroed, so a second call settles nothing.
  left_ = {};
}

void expand_dropped_entry(ServiceContext& context, SubscriptionIndex subscription, WorkKind kind,
                          const std::string& source, const DroppedEntryExpansion& expand) {
  const TakenEntry taken = take_dropped_entry(context, subscription, source, kind);
  EntryTally tally(context.progress, kind, taken.counted);
  // A Cancel that came after the entry was queued cancels all of it before any expansion.
  if (cancelled_since(context, taken.generation)) {
    cancel_dropped_files(context, kind, source, tally);
    tally.settle_rest(FileOutcome::Cancelled);
    return;
  }
  try {
    if (expand({taken.generation, tally}) && counts_as_file(source)) tally.found(file_bytes(source));
  } catch (...) {
    // Settled before rethrowing, so the counted files are not left queued.
    tally.settle_rest(FileOutcome::Failed);
    throw;
  }
  // Counted files never found end as cancelled when a Cancel came during the walk, else as failed.
  tally.settle_rest(cancelled_since(context, taken.generation) ? FileOutcome::Cancelled : FileOutcome::Failed);
}

void cancel_dropped_files(ServiceContext& context, WorkKind kind, const fs::path& entry, EntryTally& tally) {
  const auto cancel = [&](const fs::path& file) {
    tally.found(file_bytes(file));
    cancel_queued_file(context, kind, file.string());
  };
  if (entry.filename() == ".keypics") return;
  if (counts_as_file(entry)) {
    cancel(entry);
    return;
  }
  std::error_code error;
  // An error ends the loop quietly; files not reached stay in the tally for settle_rest.
  fs::recursive_directory_iterator below(entry, fs::directory_options::skip_permission_denied, error);
  for (; !error && below != fs::recursive_directory_iterator(); below.increment(error)) {
    // disable_recursion_pending keeps the iterator out of a keypic store. Only entries that are
    // not folders are cancelled, and an entry whose type cannot be read counts as a file.
    if (below->path().filename() == ".keypics")
      below.disable_recursion_pending();
    else if (std::error_code unreadable; !below->is_directory(unreadable))
      cancel(below->path());
  }
}

void fan_out_folder(ServiceContext& context, std::stop_token stop, const DroppedEntry& entry, const std::string& source,
                    const std::string& destination, const FanOutTags& tags) {
  const Walk walk{context, stop, entry, tags};
  std::deque<PendingFolder> pending{{fs::path(source), fs::path(destination)}};
  // pop_front runs after visit, which may push_back; a deque's push_back keeps references to its
  // elements valid, so pending.front() stays good inside visit.
  for (; !pending.empty() && !stop.stop_requested(); pending.pop_front()) {
    if (walk.cancelled()) {
      cancel_dropped_files(context, tags.kind, pending.front().source, entry.tally);
      continue;
    }
    try {
      visit(walk, pending.front(), pending);
    } catch (const std::exception& error) {
      publish_log("ERROR: " + std::string(error.what()));
    }
  }
}

}  // namespace morva
