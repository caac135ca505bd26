#pragma once

// What the drive is doing, counted per kind of work, for the window's status
// line: files queued, running, done, failed and cancelled, their bytes, and
// the file started last. The workers count as files become known and as they
// finish; the window reads a copy now and then. Every call is short and
// thread-safe.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <type_traits>

#include "engine/byte_stream.h"

namespace morva {

// Drag-outs are counted by whatever renders them, with the calls below.
enum class WorkKind : std::size_t { Encryption, Decryption, Copy, DragOut };
inline constexpr std::size_t WorkKindCount = 4;

// How the work on one file ended. A file the user chose not to have, at a
// name conflict say, is cancelled.
enum class FileOutcome { Done, Failed, Cancelled };

struct WorkCounts {
  std::int64_t queued = 0;  // every file counted so far, settled or not
  std::int64_t running = 0;
  std::int64_t done = 0;
  std::int64_t failed = 0;
  std::int64_t cancelled = 0;
  std::uint64_t bytesQueued = 0;
  std::uint64_t bytesDone = 0;                  // of the files done
  std::uint64_t bytesFailed = 0;                // of the files failed
  std::uint64_t bytesCancelled = 0;             // of the files cancelled
  std::uint64_t bytesRunning = 0;               // worked through so far in the files running
  std::string currentFile;                      // the file started last
  WorkKind currentKind = WorkKind::Encryption;  // the work on that file

  // Files known but neither settled nor started.
  std::int64_t waiting() const;
  // Files counted but not settled, running ones included.
  std::int64_t unsettled() const;
  // The bytes of the files settled and those worked through in the running
  // ones: how far the work has come, out of bytesQueued.
  std::uint64_t bytesSettled() const;

  WorkCounts& operator+=(const WorkCounts& other);
};

class WorkProgress {
 public:
  // A file became known and will be worked on.
  void queue_file(WorkKind kind, std::uint64_t bytes);
  // Files that became known together, such as those of a dropped folder
  // counted before it is walked.
  void queue_files(WorkKind kind, std::int64_t files, std::uint64_t bytes);
  void start_file(WorkKind kind, const std::string& file);
  // A running file has been worked through by `bytes` more.
  void advance_file(WorkKind kind, std::uint64_t bytes);
  // A started file ended, after it was advanced by `advanced` bytes in all.
  void finish_file(WorkKind kind, std::uint64_t bytes, FileOutcome outcome, std::uint64_t advanced = 0);
  // A queued file that never started ended: failed when it could not be
  // handed on, cancelled when the user dropped it.
  void fail_queued_file(WorkKind kind, std::uint64_t bytes);
  void cancel_queued_file(WorkKind kind, std::uint64_t bytes);
  // Queued files that never started ended so, together.
  void settle_queued_files(WorkKind kind, std::int64_t files, std::uint64_t bytes, FileOutcome outcome);

  WorkCounts counts(WorkKind kind) const;
  // Every kind added together; the current file is that of the kind that
  // started one last.
  WorkCounts total() const;

 private:
  WorkCounts& of(WorkKind kind) { return counts_[static_cast<std::size_t>(kind)]; }
  static void settle(WorkCounts& counts, std::int64_t files, std::uint64_t bytes, FileOutcome outcome);

  mutable std::mutex mutex_;
  std::array<WorkCounts, WorkKindCount> counts_;
  // The kind whose file started last.
  WorkKind lastStarted_ = WorkKind::Encryption;
};

// The size of a file, 0 when it cannot be read; never throws.
std::uint64_t file_bytes(const std::filesystem::path& file);

// Whether a dropped entry counts as one file: anything but a folder, also an
// entry whose status cannot be read (it fails as a file later).
bool counts_as_file(const std::filesystem::path& entry);

// Logs "Cancelled <file>": the log names every file that a Cancel dropped.
void log_cancelled(const std::string& file);

inline FileOutcome as_outcome(bool succeeded) { return succeeded ? FileOutcome::Done : FileOutcome::Failed; }
inline FileOutcome as_outcome(FileOutcome outcome) { return outcome; }

template <typename Work>
auto call_work(Work& work, const StreamWatch& watch) {
  if constexpr (std::is_invocable_v<Work&, const StreamWatch&>)
    return work(watch);
  else
    return work();
}

// Runs the work of one file counted as started. The work takes nothing or
// a StreamWatch for its engine, which advances the file's bytes (and tells
// `watch.progressed` too) and stops when `watch.stopRequested` says so; it
// returns a FileOutcome, or true for done and false for failed. A work that
// throws StreamStopped ends cancelled, after "Cancelled <file>"; anything
// else it throws counts as failed and is rethrown.
template <typename Work>
FileOutcome run_counted(WorkProgress& progress, WorkKind kind, const std::string& file, Work work,
                        const StreamWatch& watch = {}) {
  progress.start_file(kind, file);
  std::uint64_t advanced = 0;
  const StreamWatch counting{[&](std::uint64_t bytes) {
                               advanced += bytes;
                               progress.advance_file(kind, bytes);
                               if (watch.progressed) watch.progressed(bytes);
                             },
                             watch.stopRequested};
  FileOutcome outcome = FileOutcome::Failed;
  try {
    outcome = as_outcome(call_work(work, counting));
  } catch (const StreamStopped&) {
    outcome = FileOutcome::Cancelled;
    log_cancelled(file);
  } catch (...) {
    progress.finish_file(kind, file_bytes(file), FileOutcome::Failed, advanced);
    throw;
  }
  progress.finish_file(kind, file_bytes(file), outcome, advanced);
  return outcome;
}

}  // namespace morva
