#pragma once

// Putting a dropped folder into a drive folder: the folder is recreated
// (with its ".keypics") and each file in it becomes a request for the
// worker that handles files. The walk goes breadth-first, one level after
// another, the same checks applying at every level.
//
// A dropped tree may hold more files than the bus has room for requests, so
// the walk never queues it all at once: it keeps the folders still to visit
// itself and hands files on paced (paced_requests.h), waiting while the
// file worker catches up. Each file found counts as queued (work_progress.h).
// A file that cannot be handed on is named in an "ERROR: " line and counts as
// failed; an entry whose status cannot be read and a folder that cannot be
// recreated or listed are named too, and the walk goes on with the rest.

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

// Carries out one dropped entry that its worker has just taken from the
// queue of `subscription` (see take_request): a file counted as `kind` that
// `expand` leaves unaccounted for (it returns false, or throws, rethrown)
// counts as failed.
using DroppedEntryExpansion = std::function<bool(Generation)>;
void expand_dropped_entry(ServiceContext& context, SubscriptionIndex subscription, WorkKind kind,
                          const std::string& source, const DroppedEntryExpansion& expand);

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
// early, leaving the rest unvisited, when stop is requested or a Cancel came
// after `generation`, the walk's own.
void fan_out_folder(ServiceContext& context, std::stop_token stop, Generation generation, const std::string& source,
                    const std::string& destination, const FanOutTags& tags);

}  // namespace morva
