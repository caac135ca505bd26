#pragma once

// Putting a dropped folder into a drive folder: the folder is recreated
// (with its ".keypics") and each file in it becomes a request for the
// worker that handles files. The walk goes breadth-first, one level after
// another, the same checks applying at every level.
//
// A dropped tree may hold more files than the bus has room for requests, so
// the walk never queues it all at once: it keeps the folders still to visit
// itself and hands files on paced (paced_requests.h), waiting while the
// file worker catches up. A dropped entry counts as queued, with all the
// files below it, before it is walked (count_dropped_entry), so that the
// drop's progress is of the whole drop; each file the walk finds takes one
// of those, or counts as queued when it came since. A file that cannot be
// handed on is named in an "ERROR: " line and counts as failed; an entry
// whose status cannot be read and a folder that cannot be recreated or
// listed are named too, and the walk goes on with the rest. When a Cancel
// comes, each file the walk has not come to is named in a "Cancelled <file>"
// line and counts as cancelled; once the walk ends, the files counted that
// it never found (a folder that could not be walked, a file gone since)
// count as failed, or as cancelled after a Cancel.

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "services/queued_requests.h"
#include "services/subscription_table.h"
#include "services/work_progress.h"

namespace morva {

struct ServiceContext;

// The request that each file becomes: its tags, the queue they go to, and
// the kind of work that the file is counted as.
struct FanOutTags {
  std::string_view fileSource;
  std::string_view fileDestination;
  SubscriptionIndex fileQueue;
  WorkKind kind;
};

// Hands one file, counted as queued already, on as a request (paced, with a
// ticket of the generation of the work it comes from: queued_requests.h)
// into `folder`; a file that cannot be handed on is named in an "ERROR: "
// line with the reason and counts as failed.
void hand_on_file(ServiceContext& context, Generation generation, const FanOutTags& tags, const std::string& file,
                  const std::string& folder);

// The files a dropped entry was counted as, settled one by one as its walk
// finds them.
class EntryTally {
 public:
  EntryTally(WorkProgress& progress, WorkKind kind, CountedFiles counted)
      : progress_(progress), kind_(kind), left_(counted) {}
  // A file of the entry was found: one of those counted, or queued now when
  // none is left.
  void found(std::uint64_t bytes);
  // The files counted and never found end with this outcome.
  void settle_rest(FileOutcome outcome);

 private:
  WorkProgress& progress_;
  const WorkKind kind_;
  CountedFiles left_;
};

// A dropped entry as its worker carries it out: the generation of its drop
// and what it was counted as.
struct DroppedEntry {
  Generation generation;
  EntryTally& tally;
};

// Carries out one dropped entry that its worker has just taken from the
// queue of `subscription` (see take_dropped_entry), or cancels it when a
// Cancel came after it was queued. A file that `expand` hands on (it returns
// true) takes its place in the tally; what the tally has left at the end
// counts as failed (also when `expand` throws, rethrown).
using DroppedEntryExpansion = std::function<bool(const DroppedEntry&)>;
void expand_dropped_entry(ServiceContext& context, SubscriptionIndex subscription, WorkKind kind,
                          const std::string& source, const DroppedEntryExpansion& expand);

// Cancels the files of a dropped entry that no walk will come to, each after
// "Cancelled <file>": the entry itself when it is a file, else the files
// below it, keypic folders left out.
void cancel_dropped_files(ServiceContext& context, WorkKind kind, const std::filesystem::path& entry,
                          EntryTally& tally);

// Walks `source` into `destination`, adding the new folder's row when
// `destination` is the folder shown. Refuses, with an "ERROR: " line and
// before creating anything, a folder that would land on itself or inside
// itself; skips, with an "ERROR: " line, a subfolder that leads back up to
// the folder that holds it (a link), which would never end, and, with a
// line of its own, an entry named ".keypics": keypics never come in this
// way. A folder that cannot be recreated or listed, or whose new place would
// not lie inside the drive or would not be a new drive entry, is reported
// with "ERROR: " and the error's message (drive_bounds.h, and the
// file-system errors "status", "canonical", "create_directory",
// "equivalent", "directory_iterator::directory_iterator" and
// "directory_iterator::operator++"); the walk goes on with the rest. Ends
// early when stop is requested, leaving the rest unvisited, or when a
// Cancel came after the entry's generation, cancelling the rest.
void fan_out_folder(ServiceContext& context, std::stop_token stop, const DroppedEntry& entry, const std::string& source,
                    const std::string& destination, const FanOutTags& tags);

}  // namespace morva
