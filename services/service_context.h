#pragma once

// The drive services' shared object: the settings that the window writes and
// the workers read, the home folder, one subscription (queue and worker) per
// kind of request, the bindings, the keypic clipboard and the plaintext
// handed out of the drive.
//
// Life: construct, start_services, run the main window, stop_services,
// destroy. Destruction stops and joins every worker from the last to the
// first and releases each worker's queue after its worker has ended; only
// then do the maps go. The bus arena stays until the process ends.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "bus/arena.h"
#include "bus/queue.h"
#include "bus/rms_lock.h"
#include "engine/pixel_image.h"
#include "services/bindings.h"
#include "services/drop_hand_off.h"
#include "services/folder_follower.h"
#include "services/handed_out_files.h"
#include "services/key_cache.h"
#include "services/keypic_copies.h"
#include "services/main_window.h"
#include "services/name_conflicts.h"
#include "services/owned_handles.h"
#include "services/queued_requests.h"
#include "services/subscription_table.h"
#include "services/work_progress.h"

namespace morva {

struct Subscription {
  rms::QueueRef queue;
  // Declared after the queue, so that it ends before the queue goes.
  std::jthread worker;
};

struct ServiceContext {
  ServiceContext() = default;
  ~ServiceContext();
  ServiceContext(const ServiceContext&) = delete;
  ServiceContext& operator=(const ServiceContext&) = delete;

  // Settings written whole by the window's thread and read by the workers
  // without a lock: atomics, so that a reader sees the old or the new value.
  // Cipher choice: 0 "AES256", 1 "XChaCha20Poly1305", 2 both layered.
  std::atomic<std::int32_t> encryption{0};
  // Harvest mode 0..5: "lowxor", "pixelxor", "lowmerge", "product",
  // "colorcode", "simplepix".
  std::atomic<std::int32_t> harvestMode{0};
  // Whether the event log traces every event, not only "Log" events. The
  // window sets the user's kept choice before the services start.
  std::atomic<bool> verboseLogging{true};

  // The home folder, absolute; set by start_services.
  std::filesystem::path homePath;
  std::array<Subscription, SubscriptionCount> subscriptions;
  // The search for unfinished writes of earlier runs, which goes on while the
  // workers already work (see start_removing_unfinished_files).
  std::jthread unfinishedFilesSweep;

  // Bound folder text (byte-wise order) -> binding; used only under the lock.
  rms::RMsLock bindingsLock;
  std::map<std::string, Binding> bindings;
  // How often all bindings were ended at once; a binding requested before
  // the last such end is not made (see end_all_bindings).
  std::atomic<std::uint64_t> bindingEnds{0};
  // The harvested keys of the bindings, wiped when a binding ends.
  KeyCache keyCache;

  // Keypic paths on the keypic clipboard; used only under the lock. The
  // window reads the number of entries from clipboardSize, which the
  // workers keep equal to clipboard.size() while they hold the lock.
  rms::RMsLock clipboardLock;
  std::set<std::string> clipboard;
  std::atomic<std::size_t> clipboardSize{0};

  // Keypic path text (byte-wise order) -> image index in the keypic view's
  // image list, for every keypic whose icon was made; used only under the
  // lock, one lookup or update at a time.
  rms::RMsLock keypicIconIndexLock;
  std::map<std::string, std::int64_t> keypicIconIndex;

  // Pictures travelling between the keypic icon workers as 64-bit handles.
  // A picture whose event is never received (its queue closed at shutdown)
  // is freed with the context.
  OwnedHandles<PixelImage> pictureHandles;
  OwnedHandles<IconImage> iconHandles;

  // How long a keypic deletion waits for a keypic that is still being
  // copied into its store before it gives up. Tests shorten it before
  // start_services.
  std::chrono::milliseconds keypicArrivalWait{30'000};
  // The copies made into keypic stores, so that a refused picture's copy is
  // deleted only as the copy it was.
  KeypicCopies keypicCopies;

  // The plaintext handed out of the drive (opened copies, drags out), to be
  // cleaned up when the program ends. Used by the window's thread only.
  HandedOutFiles handedOut;

  // Pages of the bus arena, when this is the process's first start: the
  // arena is made once per process. Tests that fill the bus make it small.
  std::uint32_t busPages = rms::TotalPages;

  // What the file work is doing, for the window's status line.
  WorkProgress progress;
  // The generation of the requests being queued; each Cancel starts a new
  // one. Beside each queue of file work, the tickets of its requests
  // (queued_requests.h).
  std::atomic<Generation> generation{0};
  std::array<RequestTickets, SubscriptionCount> requestTickets;
  // Drops on their way from the window to the workers.
  DropHandOff dropHandOff;
  // What becomes of dropped files whose names are taken in the drive.
  NameConflicts nameConflicts;
  // The views following the folder shown as other programs change it.
  FolderFollower folderFollower;

  // The current time for binding expiries and log lines. Tests replace it
  // before start_services.
  std::function<std::chrono::system_clock::time_point()> clock = [] { return std::chrono::system_clock::now(); };
};

// Starts the services on the home folder (UTF-8 text, relative to the
// current directory or absolute):
//  - creates the home folder and its ".keypics" when the home folder does
//    not exist; an existing home folder is used as it is;
//  - makes the home folder the current directory;
//  - initialises the bus (once per process), creates the queues of the
//    subscription table in table order, starts removing the temporary files
//    that writes of an earlier run left unfinished in the drive (logging
//    each; it goes on beside the workers), then starts the workers and the
//    drop hand-off.
// Throws std::filesystem::filesystem_error "absolute", "exists",
// "create_directory" or "current_path(const path&)", the bus's
// initialisation error, std::runtime_error when a queue cannot be created,
// std::system_error when a thread cannot be started, and std::logic_error
// when the context was started before.
void start_services(ServiceContext& context, std::string_view homeFolder);

// Asks every worker to stop and closes its queue, in table order; each
// worker leaves its loop, also one waiting in the middle of a request. The
// search for unfinished files ends early; the kept keys are wiped.
void stop_services(ServiceContext& context);

}  // namespace morva
