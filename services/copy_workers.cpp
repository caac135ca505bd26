/*
 * Copies files that MorvaDrive encrypted earlier into the drive. copy_unknown_worker takes dropped
 * source and destination pairs. It expands a folder that holds only encrypted files with
 * fan_out_folder, hands a single encrypted file on under CopyTags (which name
 * CopyFileSubscription, the queue copy_file_worker reads), and refuses anything else.
 * copy_file_worker claims each request with take_request and runs it through run_dropped_file,
 * which gets the target from checked_target and does the copy with copy_file. A failed copy is
 * logged and reported as a refusal. Other throws go to the worker loop's log_failure_with handler.
 */
#include "services/copy_workers.h"

#include <fmt/format.h>

#include <filesystem>

#include "services/checked_filesystem.h"
#include "services/drive_bounds.h"
#include "services/drive_paths.h"
#include "services/encrypted_files.h"
#include "services/file_engine.h"
#include "services/folder_fan_out.h"
#include "services/main_window.h"
#include "services/name_conflicts.h"
#include "services/no_overwrite_copy.h"
#include "services/queued_requests.h"
#include "services/service_context.h"
#include "services/service_log.h"
#include "services/source_file.h"
#include "services/worker_loop.h"

namespace morva {

namespace fs = std::filesystem;

namespace {

constexpr FanOutTags CopyTags{"CopyFileSrc", "CopyFileDst", CopyFileSubscription, WorkKind::Copy};

// True: a file handed on is accounted for from here on.
bool expand_copy(ServiceContext& context, std::stop_token stop, const DroppedEntry& entry, const std::string& source,
                 const std::string& destination) {
  // The link check comes before anything is learnt about the source, and it throws for both
  // folders and files.
  require_no_link_out_of_drive(context, source, "nothing copied");
  // A refused folder still returns true; only a refused single file returns false.
  if (checked::is_folder(source)) {
    if (holds_only_encrypted(context, source)) {
      fan_out_folder(context, stop, entry, source, destination, CopyTags);
    } else {
      publish_log(fmt::format("ERROR: folder '{}' NOT previously encrypted by MorvaDrive!", source));
      report_refusal({RefusalKind::NotCopied, source, "it holds files not encrypted by MorvaDrive", std::nullopt});
    }
  } else if (looks_encrypted(source)) {
    hand_on_file(context, entry.generation, CopyTags, source, destination);
  } else {
    publish_log(fmt::format("ERROR: file '{}' NOT previously encrypted by MorvaDrive!", source));
    report_refusal({RefusalKind::NotCopied, source, "it was not encrypted by MorvaDrive", std::nullopt});
    return false;
  }
  return true;
}

// The drive file that copying `source` into `destination` makes; throws
// when the request may not be carried out.
fs::path checked_target(const ServiceContext& context, const std::string& source, const std::string& destination) {
  require_inside_drive(context, destination, "nothing copied");
  // The checks are made again when the copy runs, because the drive may have changed since the
  // request was queued.
  require_no_link_out_of_drive(context, source, "nothing copied");
  fs::path target = fs::path(destination) / entry_name(source);
  // The target must not exist yet; an existing one throws "nothing copied".
  require_new_drive_entry(target, "nothing copied");
  return target;
}

void copy_with_time(const ServiceContext& context, const fs::path& source, const fs::path& target, TakenName taken) {
  publish_log(fmt::format("Copying {}...", source.string()));
  const SourceFile input(context, source, "nothing copied");
  fs::path placed;
  // `placed` is the path the copy actually got, which can differ from `target` depending on
  // `taken`. log_name_taken receives both.
  const std::int64_t copyMillis = milliseconds_taken([&] { placed = copy_to_name(input.path(), target, taken); });
  publish_log(fmt::format("... copy took {}ms", copyMillis));
  log_name_taken(source, target, placed);
  // The window gets the new item only when the copy landed in the folder it currently shows.
  if (is_current_directory(target.parent_path()))
    if (const auto window = main_window()) window->InsertFileItem(placed, false);
}

// True when the file was copied.
bool copy_file(const ServiceContext& context, const std::string& source, const std::string& destination,
               TakenName taken) {
  // checked_target is outside the try, so its throws reach the caller instead of becoming a copy
  // refusal here.
  const fs::path target = checked_target(context, source, destination);
  try {
    copy_with_time(context, source, target, taken);
    return true;
  } catch (const std::exception& error) {
    publish_log("ERROR: VELT exception:" + std::string(error.what()));
    report_refusal({RefusalKind::NotCopied, source, error.what(), std::nullopt});
  }
  return false;
}

}  // namespace

void copy_unknown_worker(std::stop_token stop, ServiceContext& context) {
  run_worker_loop(stop, context.subscriptions[CopyUnknownSubscription].queue,
                  text_pair_handler([&context, stop](const std::string& source, const std::string& destination) {
                    expand_dropped_entry(context, CopyUnknownSubscription, WorkKind::Copy, source,
                                         [&](const DroppedEntry& entry) {
                                           return expand_copy(context, stop, entry, source, destination);
                                         });
                  }),
                  log_failure_with("ERROR: "));
}

void copy_file_worker(std::stop_token stop, ServiceContext& context) {
  run_worker_loop(
      stop, context.subscriptions[CopyFileSubscription].queue,
      text_pair_handler([&context](const std::string& source, const std::string& destination) {
        // The request is carried out only when take_request returns true.
        if (take_request(context, CopyFileSubscription, source, WorkKind::Copy))
          run_dropped_file(
              context, WorkKind::Copy, source,
              [&] { return std::optional(checked_target(context, source, destination)); },
              [&](TakenName taken, const StreamWatch&) { return copy_file(context, source, destination, taken); });
      }),
      log_failure_with("ERROR: "));
}

}  // namespace morva
