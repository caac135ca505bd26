/*
 * Decides, for each dropped file whose output name is taken, whether to replace, keep both or
 * skip, asking the window one question at a time. begin_drop records each drop in a bounded deque.
 * settle looks at the target, and choose finds the file's drop through drop_of, then reuses that
 * drop's answer for all or asks the window under questionMutex_. run_dropped_file settles the name
 * before any work starts and moves the progress counts on a skip or a throw. log_name_taken
 * reports when keeping both gave the output another name.
 */
#include "services/name_conflicts.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "services/drive_paths.h"
#include "services/service_context.h"
#include "services/service_log.h"

namespace morva {

namespace fs = std::filesystem;

namespace {

// The latest drops, whose answers for all are kept: a file of an older drop
// still under way is asked about again.
constexpr std::size_t RememberedDrops = 16;

}  // namespace

void NameConflicts::begin_drop(const std::vector<fs::path>& entries, const fs::path& folder) {
  auto drop = std::make_shared<Drop>(Drop{entries, folder, std::nullopt});
  std::lock_guard lock(dropsMutex_);
  drops_.push_back(std::move(drop));
  // Past the limit the oldest drop is forgotten, and its files still queued are asked about one by
  // one again.
  if (drops_.size() > RememberedDrops) drops_.pop_front();
}

std::shared_ptr<NameConflicts::Drop> NameConflicts::drop_of(const fs::path& source, const fs::path& target) {
  std::lock_guard lock(dropsMutex_);
  // The latest first: a file dropped again belongs to its latest drop.
  const auto drop = std::find_if(drops_.rbegin(), drops_.rend(), [&](const std::shared_ptr<Drop>& candidate) {
    // A file belongs to a drop when its target's folder lies under the drop's folder and its
    // source lies under one of the dropped entries. For example, source /in/a/b.txt with entry
    // /in/a matches when the target's parent is within the drop's folder.
    return lexically_within(target.parent_path(), candidate->folder) &&
           std::any_of(candidate->entries.begin(), candidate->entries.end(),
                       [&](const fs::path& entry) { return lexically_within(source, entry); });
  });
  return drop == drops_.rend() ? nullptr : *drop;
}

ConflictChoice NameConflicts::choose(const fs::path& source, const fs::path& target) {
  // drop_of takes and releases dropsMutex_ before questionMutex_ is taken, so dropsMutex_ is never
  // held while a question waits.
  const std::shared_ptr<Drop> drop = drop_of(source, target);
  std::lock_guard question(questionMutex_);
  // Another file of the drop may have been answered for all meanwhile.
  if (drop && drop->forAll) return *drop->forAll;
  const auto window = main_window();
  if (!window) {
    publish_log(
        fmt::format("No window to ask whether {} should replace {}: keeping both", source.string(), target.string()));
    return ConflictChoice::KeepBoth;
  }
  // NameConflict lists driveFile before dropped, so the target comes first.
  const std::optional<ConflictAnswer> answer = window->AskNameConflict({target, source});
  if (!answer) {
    publish_log(fmt::format("No answer whether {} should replace {}: keeping both", source.string(), target.string()));
    return ConflictChoice::KeepBoth;
  }
  // An answer for all is stored only when the file belongs to a remembered drop; otherwise it
  // holds for this file alone.
  if (answer->applyToAll && drop) drop->forAll = answer->choice;
  return answer->choice;
}

std::optional<TakenName> NameConflicts::settle(const fs::path& source, const fs::path& target) {
  std::error_code unreadable;  // then taking the name fails and says why
  const fs::file_status status = fs::symlink_status(target, unreadable);
  // A missing target gives a status for which exists is false, and so does one whose status could
  // not be read; both go on as keep both.
  if (!fs::exists(status)) return TakenName::KeepBoth;
  // symlink_status does not follow links, so a link or a folder at the target is never offered for
  // replacement.
  if (!fs::is_regular_file(status)) {
    publish_log(fmt::format("{} is not a file that {} could replace: keeping both", target.string(), source.string()));
    return TakenName::KeepBoth;
  }
  switch (choose(source, target)) {
    case ConflictChoice::Skip:
      publish_log(fmt::format("Skipped {}: {} already exists", source.string(), target.string()));
      return std::nullopt;
    case ConflictChoice::Replace:
      publish_log(fmt::format("Replacing {} with {}", target.string(), source.string()));
      return TakenName::Replace;
    case ConflictChoice::KeepBoth: break;
  }
  return TakenName::KeepBoth;
}

void run_dropped_file(ServiceContext& context, WorkKind kind, const std::string& source,
                      const std::function<std::optional<fs::path>()>& target,
                      const std::function<bool(TakenName, const StreamWatch&)>& work, const StreamWatch& watch) {
  // Starts as KeepBoth, so a target function that returns nothing leads straight to the work
  // without a question.
  std::optional<TakenName> taken = TakenName::KeepBoth;
  try {
    if (const std::optional<fs::path> output = target()) taken = context.nameConflicts.settle(source, *output);
  } catch (...) {
    // The file was counted as queued; it is moved to failed before the exception is rethrown.
    context.progress.fail_queued_file(kind, file_bytes(source));
    throw;
  }
  if (!taken) {
    // A skip counts the queued file as cancelled, and no work runs.
    context.progress.cancel_queued_file(kind, file_bytes(source));
    return;
  }
  run_counted(
      context.progress, kind, source, [&](const StreamWatch& counting) { return work(*taken, counting); }, watch);
}

void log_name_taken(const fs::path& source, const fs::path& target, const fs::path& placed) {
  // placed equals target when the name was free or replaced. It differs only when keeping both
  // chose another name.
  if (placed != target)
    publish_log(
        fmt::format("Kept both: {} stays, {} went in as {}", target.string(), source.string(), placed.string()));
}

}  // namespace morva
