#pragma once

// Putting a dropped folder into a drive folder one level at a time: the
// folder is recreated (with its ".keypics") and each of its entries becomes
// a request of its own, a subfolder for the same worker again, a file for
// the worker that handles files. Deeper levels follow as their requests
// come up, so a tree is built breadth-first.

#include <string>
#include <string_view>

namespace morva {

struct ServiceContext;

// The tags of the two requests that a folder's entries become.
struct FanOutTags {
  std::string_view folderSource;
  std::string_view folderDestination;
  std::string_view fileSource;
  std::string_view fileDestination;
};

// Recreates `source` inside `destination`, adds its row when `destination`
// is the folder shown, and publishes one request per entry. Refuses, with an
// "ERROR: " line and before creating anything, a folder that would land on
// itself or inside itself; skips, with an "ERROR: " line, a subfolder that
// leads back up to the folder (a link), which would never end, and, with a
// line of its own, an entry named ".keypics": keypics never come in this
// way. Raises the refusals of drive_bounds.h, before creating anything, when
// the new folder would not lie inside the drive or would not be a new drive
// entry (require_new_drive_entry), and the file-system errors "status",
// "canonical", "create_directory", "equivalent",
// "directory_iterator::directory_iterator", "directory_iterator::operator++"
// and "directory_entry::status".
void fan_out_folder(const ServiceContext& context, const std::string& source, const std::string& destination,
                    const FanOutTags& tags);

}  // namespace morva
