/*
 * Runs a queue between the window and a single thread: hand_off appends a Drop under the mutex and
 * wakes the thread, which takes drops one at a time and publishes each outside the lock. Each drop
 * carries the context's generation from the moment of hand-off, so a Cancel that comes later makes
 * publish skip the drop's remaining entries. Before start, context_ is null, so a drop is stamped
 * with generation 0 and no name conflicts are registered for it.
 */
#include "services/drop_hand_off.h"

#include <utility>

#include "services/folder_fan_out.h"
#include "services/service_context.h"
#include "services/service_log.h"
#include "services/work_progress.h"

namespace morva {

namespace {

struct DropRoute {
  const char* sourceTag;
  const char* destinationTag;
  SubscriptionIndex subscription;
  WorkKind kind;
};

// Any kind other than Encrypt takes the copy route.
DropRoute route_of(DropKind kind) {
  if (kind == DropKind::Encrypt)
    return {"EncryptUnknownSrc", "EncryptUnknownDst", EncryptUnknownSubscription, WorkKind::Encryption};
  return {"CopyUnknownSrc", "CopyUnknownDst", CopyUnknownSubscription, WorkKind::Copy};
}

}  // namespace

DropHandOff::~DropHandOff() { join(); }

void DropHandOff::start(ServiceContext& context) {
  context_ = &context;
  // The thread's stop token ends the wait in run and is also passed on to publish.
  thread_ = std::jthread([this, &context](std::stop_token stop) { run(stop, context); });
}

void DropHandOff::stop() { thread_.request_stop(); }

void DropHandOff::join() {
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
}

void DropHandOff::hand_off(DropKind kind, std::vector<std::filesystem::path> files, std::string folder) {
  const Generation generation = context_ ? context_->generation.load() : 0;
  if (context_) context_->nameConflicts.begin_drop(files, folder);
  {
    std::lock_guard lock(mutex_);
    drops_.push_back({kind, std::move(files), std::move(folder), generation});
  }
  dropWaiting_.notify_one();
}

void DropHandOff::run(std::stop_token stop, ServiceContext& context) {
  for (;;) {
    std::unique_lock lock(mutex_);
    // The wait returns false only when a stop is requested while the queue is empty. With drops
    // waiting, the next one is still taken, and publish then settles all of its entries as
    // cancelled.
    if (!dropWaiting_.wait(lock, stop, [this] { return !drops_.empty(); })) return;
    const Drop drop = std::move(drops_.front());
    drops_.pop_front();
    // Unlocked before publishing, so hand_off can queue more drops while a long drop is paced out.
    lock.unlock();
    publish(stop, context, drop);
  }
}

void DropHandOff::publish(std::stop_token stop, ServiceContext& context, const Drop& drop) const {
  const DropRoute route = route_of(drop.kind);
  // The whole drop counts as queued before any of it is handed on, so that
  // its progress is of all of it.
  std::vector<CountedFiles> counted;
  for (const std::filesystem::path& entry : drop.files) {
    // Every entry is counted and queued before anything is published, so counted[index] holds the
    // counts for drop.files[index] in the second loop.
    counted.push_back(count_dropped_entry(entry.string()));
    context.progress.queue_files(route.kind, counted.back().files, counted.back().bytes);
  }
  for (std::size_t index = 0; index < drop.files.size(); ++index) {
    const std::filesystem::path& entry = drop.files[index];
    // Each entry gets its own tally over the counts made above; every skipped or failed path
    // settles the rest of it.
    EntryTally tally(context.progress, route.kind, counted[index]);
    if (stop.stop_requested()) {
      tally.settle_rest(FileOutcome::Cancelled);
      continue;
    }
    if (cancelled_since(context, drop.generation)) {
      cancel_dropped_files(context, route.kind, entry, tally);
      tally.settle_rest(FileOutcome::Cancelled);
      continue;
    }
    const std::string source = entry.string();
    // A failure to publish one entry fails only that entry's files; the following entries are
    // still tried.
    try {
      publish_ticketed_request(context, route.subscription, drop.generation,
                               {rms::Event(route.sourceTag, source), rms::Event(route.destinationTag, drop.folder)},
                               source, counted[index]);
    } catch (const std::exception& error) {
      log_not_passed_on(source, error.what());
      tally.settle_rest(FileOutcome::Failed);
    }
  }
}

}  // namespace morva
