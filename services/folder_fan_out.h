#pragma once

// Putting a dropped folder into a drive folder: the folder is recreated
// (with its ".keypics") and each file in it becomes a request for the
// worker that handles files. The walk goes breadth-first, one level after
// another, the same checks applying at every level.
//
// A dropped tree may hold more files than the bus has room for requests, so
// the walk never queues it all at once: it keeps the folders still to visit
// itself and hands files on paced (paced_requests.h), waiting while the
// file worker catches up. A file that cannot be handed on is named in an
// "ERROR: " line; so is an entry whose status cannot be read and a folder
// that cannot be recreated or listed, and the walk goes on with the rest.

#include <stop_token>
#include <string>
#include <string_view>

namespace morva {

struct ServiceContext;

// The tags of the request that each file becomes.
struct FanOutTags {
  std::string_view fileSource;
  std::string_view fileDestination;
};

// Hands one file on as a request (paced) into `folder`; a file that cannot
// be handed on is named in an "ERROR: " line with the reason.
void hand_on_file(const FanOutTags& tags, const std::string& file, const std::string& folder);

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
// early, leaving the rest unvisited, when stop is requested.
void fan_out_folder(const ServiceContext& context, std::stop_token stop, const std::string& source,
                    const std::string& destination, const FanOutTags& tags);

}  // namespace morva
