#pragma once

// The names that change in one folder and in its keypic store while other
// programs (or the program itself) make, remove, rename or write entries
// there, as the kernel reports them (inotify). Only names are reported:
// whoever follows the changes looks at the entries themselves.

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>

namespace morva {

struct FolderChanges {
  std::filesystem::path folder;
  // Names in the folder and in its ".keypics" that changed: made, removed,
  // renamed (both names) or written.
  std::set<std::string> entries;
  std::set<std::string> keypics;
  // The kernel dropped changes (its queue ran over): anything may have
  // changed.
  bool lost = false;
};

class FolderChangeWatch {
 public:
  // Throws std::system_error when the system allows no more watches.
  FolderChangeWatch();
  ~FolderChangeWatch();
  FolderChangeWatch(const FolderChangeWatch&) = delete;
  FolderChangeWatch& operator=(const FolderChangeWatch&) = delete;

  // Watches the folder and its ".keypics" instead of the folder before,
  // whose changes not yet handed out are dropped. Throws
  // std::filesystem::filesystem_error "inotify_add_watch" when the folder
  // cannot be watched (then nothing is); a store that cannot be watched is
  // left out.
  void watch(const std::filesystem::path& folder);

  // Waits for a change of the folder watched, then gathers the changes
  // that follow for `gathering`, so that a burst comes out as one, and
  // returns them. Nothing once stop is requested. One caller at a time.
  std::optional<FolderChanges> next(std::stop_token stop, std::chrono::milliseconds gathering);

 private:
  // Adds what the kernel has queued to the changes.
  void take_events(FolderChanges& changes);

  int notifications_ = -1;
  // Signalled when stop is requested, to end a wait.
  int wakeUp_ = -1;
  std::mutex mutex_;
  // The folder watched and the watches of the folder and its store; under
  // the mutex.
  std::filesystem::path folder_;
  int folderWatch_ = -1;
  int keypicsWatch_ = -1;
};

}  // namespace morva
