/*
 * Runs the keypic store and clipboard workers, each looping over its subscription's queue and
 * logging failures with "ERROR: ". The copy worker reports every copy attempt to keypicCopies.
 * When the decoder has refused the picture, the delete worker waits for that report and deletes
 * only the recorded file; otherwise it polls until the keypic appears. A deletion that succeeds
 * sweeps the key cache and drops the keypic's item from the window. The clipboard set is shared
 * under clipboardLock, and clipboardSize mirrors its size so that logs can read it without the
 * lock.
 */
#include "services/keypic_store_workers.h"

#include <fmt/format.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>

#include "services/checked_filesystem.h"
#include "services/drive_bounds.h"
#include "services/drive_paths.h"
#include "services/drive_removal.h"
#include "services/main_window.h"
#include "services/no_overwrite_copy.h"
#include "services/paced_requests.h"
#include "services/service_context.h"
#include "services/service_log.h"
#include "services/utc_text.h"
#include "services/worker_loop.h"

namespace morva {

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// Interval between existence checks while a keypic is awaited; a stop request ends the sleep at
// once.
constexpr auto ArrivalPoll = 100ms;

void copy_into_store(ServiceContext& context, const std::string& picture, const std::string& folder) {
  const fs::path store = fs::path(folder) / ".keypics";
  const fs::path keypic = store / entry_name(picture);
  // Whatever comes of it, a deletion of the copy as refused waits no longer.
  std::optional<FileObject> copy;
  try {
    require_inside_drive(context, store, "nothing copied");
    require_lasting_name(keypic, "nothing copied");
    if (checked::exists(keypic))
      publish_log(fmt::format("Skipped {}: keypic {} already exists", picture, keypic.string()));
    else {
      copy_without_overwrite(picture, keypic);
      // The identity is taken right after the copy; if lstat fails, the report carries none and
      // nothing will be deleted.
      copy = file_object_at(keypic.string());
    }
  } catch (...) {
    // Any failure still reports "no copy" before rethrowing, so a waiting delete worker gets
    // NotCopied instead of waiting out its whole wait.
    context.keypicCopies.copied(keypic.string(), picture, std::nullopt);
    throw;
  }
  context.keypicCopies.copied(keypic.string(), picture, copy);
}

// Waits until the keypic exists. False when it does not appear within the
// wait, or when stop is requested.
bool wait_for_arrival(const fs::path& keypic, std::chrono::milliseconds wait, std::stop_token stop) {
  const auto giveUp = std::chrono::steady_clock::now() + wait;
  std::mutex mutex;
  std::condition_variable_any stopped;
  std::unique_lock lock(mutex);
  while (!checked::exists(keypic)) {
    if (std::chrono::steady_clock::now() >= giveUp) return false;
    // The local mutex and condition variable only make the sleep stop-aware. The predicate is
    // always false, so each call returns after ArrivalPoll or on a stop request. A 1000 ms wait
    // gives about ten checks, and the deadline check before each sleep can overrun it by up to one
    // poll.
    stopped.wait_for(lock, stop, ArrivalPoll, [] { return false; });
    if (stop.stop_requested()) return false;
  }
  return true;
}

// Whether the keypic is still the very copy that was made of the refused
// picture, once the copy worker is done with it; a keypic that took the
// name otherwise is not that picture's to delete.
bool is_refused_copy(ServiceContext& context, const std::string& keypic, const std::string& picture,
                     std::stop_token stop) {
  const auto [outcome, copy] = context.keypicCopies.wait_for_copy(keypic, picture, context.keypicArrivalWait, stop);
  if (outcome == KeypicCopies::Outcome::NotYet) {
    // A stop ends the wait without an error logged.
    if (!stop.stop_requested())
      publish_log(fmt::format("ERROR: no copy of {} was made as keypic {} within {}ms; nothing deleted", picture,
                              keypic, context.keypicArrivalWait.count()));
    return false;
  }
  // The copy must have been made, and the path must still name the same device and inode. A keypic
  // replaced since, or one whose lstat fails, stays.
  if (copy && file_object_at(keypic) == copy) return true;
  publish_log(fmt::format("ERROR: keypic {} is not the copy made of {}; it stays", keypic, picture));
  return false;
}

void delete_keypic(ServiceContext& context, const std::string& keypicText, std::stop_token stop) {
  publish_log(fmt::format("Deleting [keypic] {}", keypicText));
  const fs::path keypic(keypicText);
  // Taken before the drive check, so the refusal is consumed even when that check throws.
  const std::optional<std::string> refused = context.keypicCopies.take_refusal(keypicText);
  require_keypic_inside_drive(context, keypic, "nothing deleted");
  if (refused) {
    // A refused picture's keypic waits on the copy report rather than on polling for the file.
    if (!is_refused_copy(context, keypicText, *refused, stop)) return;
  } else if (!wait_for_arrival(keypic, context.keypicArrivalWait, stop)) {
    if (!stop.stop_requested())
      publish_log(fmt::format("ERROR: keypic {} did not appear within {}ms; nothing deleted", keypicText,
                              context.keypicArrivalWait.count()));
    return;
  }
  // When removal fails, the cached keys and the window item stay.
  if (!remove_keypic_from_drive(context, keypic, "nothing deleted")) return;
  // The sweep rechecks every entry's pictures on disk, so entries harvested from the deleted
  // keypic are wiped.
  context.keyCache.sweep(ticks_since_1970(context.clock()));  // the keys harvested from it go too
  if (const auto window = main_window()) window->RemoveKeypicItem(keypic);
}

void add_to_clipboard(ServiceContext& context, const std::string& keypic) {
  publish_log(fmt::format("Adding to clipboard [keypic] {}", keypic));
  std::lock_guard lock(context.clipboardLock);
  context.clipboard.insert(keypic);
  // The clipboard is a set, so a keypic added twice counts once.
  context.clipboardSize = context.clipboard.size();
}

void paste_clipboard(ServiceContext& context, const std::string& folder) {
  // The size is read without the lock, so a concurrent change can make the logged count stale.
  publish_log(fmt::format("Pasting {} items from clipboard to {}", context.clipboardSize.load(), folder));
  std::set<std::string> keypics;
  {
    std::lock_guard lock(context.clipboardLock);
    // A copy is taken, so the lock is not held while publish_request waits for room.
    keypics = context.clipboard;  // not held while the requests wait for room
  }
  // Each keypic gets a copy request and a decode request for the destination folder, so the pasted
  // keypic also gets its icon there.
  for (const std::string& keypic : keypics)
    publish_request({rms::Event("KeyPicCopySrc", keypic), rms::Event("KeyPicCopyDst", folder),
                     rms::Event("KeyPicDecode", keypic), rms::Event("KeyPicDecodeShadow", folder)});
}

void clear_clipboard(ServiceContext& context) {
  publish_log(fmt::format("Clearing {} items from clipboard!", context.clipboardSize.load()));
  std::lock_guard lock(context.clipboardLock);
  context.clipboard.clear();
  context.clipboardSize = 0;
}

}  // namespace

void keypic_copy_worker(std::stop_token stop, ServiceContext& context) {
  run_worker_loop(stop, context.subscriptions[KeypicCopySubscription].queue,
                  text_pair_handler([&context](const std::string& picture, const std::string& folder) {
                    copy_into_store(context, picture, folder);
                  }),
                  log_failure_with("ERROR: "));
}

void keypic_delete_worker(std::stop_token stop, ServiceContext& context) {
  // The worker's own stop token is captured, so deletion waits end when the worker is asked to
  // stop.
  run_worker_loop(
      stop, context.subscriptions[KeypicDeleteSubscription].queue,
      [&context, stop](RequestReader& reader) { delete_keypic(context, reader.text(), stop); },
      log_failure_with("ERROR: "));
}

void clipboard_copy_worker(std::stop_token stop, ServiceContext& context) {
  run_worker_loop(
      stop, context.subscriptions[ClipboardCopySubscription].queue,
      [&context](RequestReader& reader) { add_to_clipboard(context, reader.text()); }, log_failure_with("ERROR: "));
}

void clipboard_paste_worker(std::stop_token stop, ServiceContext& context) {
  run_worker_loop(
      stop, context.subscriptions[ClipboardPasteSubscription].queue,
      [&context](RequestReader& reader) { paste_clipboard(context, reader.text()); }, log_failure_with("ERROR: "));
}

void clipboard_clear_worker(std::stop_token stop, ServiceContext& context) {
  run_worker_loop(
      stop, context.subscriptions[ClipboardClearSubscription].queue,
      [&context](RequestReader& reader) {
        // The request's data is read and discarded.
        reader.tag();
        clear_clipboard(context);
      },
      log_failure_with("ERROR: "));
}

}  // namespace morva
