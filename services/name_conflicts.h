#pragma once

// A dropped file never takes the place of a drive file without a word. When
// its name is taken in the drive folder it goes to, the user is asked
// before any work on it starts: replace the drive file, keep both (the
// dropped one under a free name beside it, free_name.h), or skip it; an
// answer "for all" holds for the rest of that drop. Questions come one at a
// time, however many files meet a taken name at once. Without a window to
// ask, or when the question is closed unanswered, both are kept.
//
// A drop is what the window hands over at once (drop_hand_off.h): the files
// that come from it, the dropped entries and what is found inside dropped
// folders, belong to it by their place. The latest drops are remembered;
// files that reach the workers by other ways are asked about one by one.

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "services/file_placement.h"
#include "services/main_window.h"
#include "services/work_progress.h"

namespace morva {

struct ServiceContext;

class NameConflicts {
 public:
  // The window handed over a drop of `entries` into the drive folder `folder`.
  void begin_drop(const std::vector<std::filesystem::path>& entries, const std::filesystem::path& folder);

  // How the output of the dropped file `source` takes the name `target`:
  // the name itself while it is free (a name that appears meanwhile is kept
  // too), or as the user answers when it is a drive file. Nothing when the
  // user skips the file, after "Skipped <source>: <target> already exists".
  std::optional<TakenName> settle(const std::filesystem::path& source, const std::filesystem::path& target);

 private:
  struct Drop {
    std::vector<std::filesystem::path> entries;
    std::filesystem::path folder;
    std::optional<ConflictChoice> forAll;  // used under questionMutex_
  };

  std::shared_ptr<Drop> drop_of(const std::filesystem::path& source, const std::filesystem::path& target);
  ConflictChoice choose(const std::filesystem::path& source, const std::filesystem::path& target);

  // Never held while a question is asked: the window's thread takes it.
  std::mutex dropsMutex_;
  std::deque<std::shared_ptr<Drop>> drops_;
  // Held while a question is asked, so that one is asked at a time.
  std::mutex questionMutex_;
};

// Carries out a dropped file, counted as run_counted counts (work_progress.h),
// once it is settled how its output takes its name. `target` checks the
// request and gives the output's path, or nothing when the work will fail
// anyway (no binding, say) and a question would be in vain; `work` does the
// work with the outcome of settle and run_counted's watch over `watch`. A file the user skips counts as cancelled;
// one whose check throws counts as failed, and the error goes on.
void run_dropped_file(ServiceContext& context, WorkKind kind, const std::string& source,
                      const std::function<std::optional<std::filesystem::path>()>& target,
                      const std::function<bool(TakenName, const StreamWatch&)>& work, const StreamWatch& watch = {});

// After the output of `source` took the name `placed` in place of `target`:
// logs "Kept both: <target> stays, <source> went in as <placed>" when they
// differ.
void log_name_taken(const std::filesystem::path& source, const std::filesystem::path& target,
                    const std::filesystem::path& placed);

}  // namespace morva
