/*
 * Pairs the copy worker's report on each picture copied into a keypic store with the decode
 * worker's refusal of that picture, so that a deletion removes only the file that this copy made.
 * copied records the outcome under the (keypic, picture) pair and wakes waiters. refuse and
 * take_refusal hand the refused picture from the decoder to the delete worker, by keypic.
 * wait_for_copy blocks until the matching report exists, then consumes it. One mutex guards both
 * maps.
 */
#include "services/keypic_copies.h"

#include <sys/stat.h>

namespace morva {

namespace {

// Long after any decoding of a picture has refused it.
constexpr auto CopyRemembered = std::chrono::minutes(10);

}  // namespace

std::optional<FileObject> file_object_at(const std::string& path) {
  struct stat status {};
  // Any lstat failure (missing file, no permission) gives none, so it can never equal a recorded
  // copy.
  if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
  return FileObject{status.st_dev, status.st_ino};
}

void KeypicCopies::copied(const std::string& keypic, const std::string& picture, std::optional<FileObject> copy) {
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(mutex_);
    // Each new report drops those older than ten minutes, so reports that no refusal ever claims
    // do not pile up.
    std::erase_if(copies_, [now](const auto& entry) { return now - entry.second.when > CopyRemembered; });
    // A second report for the same pair replaces the first, with a fresh time.
    copies_.insert_or_assign({keypic, picture}, Copy{copy, now});
  }
  changed_.notify_all();
}

void KeypicCopies::refuse(const std::string& keypic, const std::string& picture) {
  std::lock_guard lock(mutex_);
  // Only the latest refused picture per keypic is kept; an earlier one is overwritten.
  refusals_.insert_or_assign(keypic, picture);
}

std::optional<std::string> KeypicCopies::take_refusal(const std::string& keypic) {
  std::lock_guard lock(mutex_);
  const auto found = refusals_.find(keypic);
  if (found == refusals_.end()) return std::nullopt;
  std::string picture = std::move(found->second);
  refusals_.erase(found);
  return picture;
}

std::pair<KeypicCopies::Outcome, std::optional<FileObject>> KeypicCopies::wait_for_copy(const std::string& keypic,
                                                                                        const std::string& picture,
                                                                                        std::chrono::milliseconds wait,
                                                                                        std::stop_token stop) {
  std::unique_lock lock(mutex_);
  const std::pair key{keypic, picture};
  // The stop-aware wait returns the predicate's value, so it is false both on timeout and on a
  // stop request without the report.
  const bool done = changed_.wait_for(lock, stop, wait, [&] { return copies_.contains(key); });
  if (!done) return {Outcome::NotYet, std::nullopt};
  const std::optional<FileObject> made = copies_.at(key).made;
  // Consumed, so a later copy to the same pair is waited for afresh.
  copies_.erase(key);
  return {made ? Outcome::Copied : Outcome::NotCopied, made};
}

}  // namespace morva
