#pragma once

// The views follow the folder shown while other programs (a sync client, a
// terminal) make, remove, rename or write entries in it or in its keypic
// store: a short while after a burst of changes the views are brought in
// step with the folder by difference, rows added, updated and removed, and
// sub-folders added to or removed from the folder tree. What the program
// changes itself is seen too, and changes nothing twice: the window keeps
// one row per name. When the system dropped changes, the folder is opened
// again.

#include <filesystem>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace morva {

class FolderChangeWatch;
struct FolderChanges;
struct ServiceContext;

class FolderFollower {
 public:
  FolderFollower();
  ~FolderFollower();
  FolderFollower(const FolderFollower&) = delete;
  FolderFollower& operator=(const FolderFollower&) = delete;

  // Starts the thread that follows the folder shown. Without a way to
  // watch folders (the system allows no more), logs why and follows
  // nothing; the views still show what a Refresh lists.
  void start(ServiceContext& context);
  // Asks the thread to end.
  void stop();
  // Ends the thread.
  void join();

  // For the folder-open worker, once the folder is the current directory:
  // follows that folder from now on, the folder before no longer, and keeps
  // the views to the worker while the returned lock lives, so that the
  // changes made meanwhile come after its listing.
  [[nodiscard]] std::unique_lock<std::mutex> show(const std::filesystem::path& folder);

 private:
  void run(std::stop_token stop, ServiceContext& context);
  void follow(ServiceContext& context, const FolderChanges& changes);

  std::mutex viewsLock_;
  std::unique_ptr<FolderChangeWatch> watch_;
  // The folder followed; under the lock.
  std::filesystem::path folder_;
  std::jthread thread_;
};

}  // namespace morva
