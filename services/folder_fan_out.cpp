#include "services/folder_fan_out.h"

#include <fmt/format.h>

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

// One walk: where its files go, and what ends it early.
struct Walk {
  ServiceContext& context;
  std::stop_token stop;
  Generation generation;
  const FanOutTags& tags;

  bool ending() const { return stop.stop_requested() || cancelled_since(context, generation); }
};

// Hands one entry on: a file as a request, a folder onto the walk's list.
void pass_on(const Walk& walk, const fs::path& entry, const PendingFolder& visited, const fs::path& resolvedSource,
             const fs::path& folder, std::deque<PendingFolder>& pending) {
  if (entry.filename() == ".keypics") {
    publish_log(fmt::format("Skipping keypic folder {}: keypics come into the drive through the keypic view only",
                            entry.string()));
  } else if (!checked::is_folder(entry, "directory_entry::status")) {
    walk.context.progress.queue_file(walk.tags.kind, file_bytes(entry));
    hand_on_file(walk.context, walk.generation, walk.tags, entry.string(), folder.string());
  } else if (lies_within(resolvedSource, entry)) {
    publish_log(
        fmt::format("ERROR: folder '{}' leads back into '{}' and is skipped", entry.string(), visited.source.string()));
  } else {
    pending.push_back({entry, folder});
  }
}

// Recreates one folder in its destination and passes its entries on. A
// failure of one entry is that entry's ERROR line; the others go on.
void visit(const Walk& walk, const PendingFolder& visited, std::deque<PendingFolder>& pending) {
  const ServiceContext& context = walk.context;
  const fs::path folder = visited.destination / entry_name(visited.source);
  require_inside_drive(context, folder, "nothing created");
  require_new_drive_entry(folder, "nothing created");
  if (lies_within(folder, visited.source)) {
    publish_log(fmt::format("ERROR: folder '{}' cannot go into '{}': it would land on itself or inside itself",
                            visited.source.string(), visited.destination.string()));
    return;
  }
  checked::create_directory(folder);
  checked::create_directory(folder / ".keypics");
  if (is_current_directory(visited.destination))
    if (const auto window = main_window()) window->InsertFileItem(folder, true);

  const fs::path resolvedSource = checked::canonical(visited.source);
  for (const fs::path& entry : checked::folder_entries(visited.source)) {
    if (walk.ending()) return;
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
    log_not_passed_on(file, error.what());
    context.progress.fail_queued_file(tags.kind);
  }
}

void expand_dropped_entry(ServiceContext& context, SubscriptionIndex subscription, WorkKind kind,
                          const std::string& source, const DroppedEntryExpansion& expand) {
  const bool file = counts_as_file(source);
  const std::optional<Generation> generation =
      take_request(context, subscription, source, file ? std::optional(kind) : std::nullopt);
  if (!generation) return;
  bool accounted = false;
  try {
    accounted = expand(*generation);
  } catch (...) {
    if (file) context.progress.fail_queued_file(kind);
    throw;
  }
  if (file && !accounted) context.progress.fail_queued_file(kind);
}

void fan_out_folder(ServiceContext& context, std::stop_token stop, Generation generation, const std::string& source,
                    const std::string& destination, const FanOutTags& tags) {
  const Walk walk{context, stop, generation, tags};
  std::deque<PendingFolder> pending{{fs::path(source), fs::path(destination)}};
  while (!pending.empty() && !walk.ending()) {
    try {
      visit(walk, pending.front(), pending);
    } catch (const std::exception& error) {
      publish_log("ERROR: " + std::string(error.what()));
    }
    pending.pop_front();
  }
}

}  // namespace morva
