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

namespace morva {

// Drag-outs are counted by whatever renders them, with the calls below.
enum class WorkKind : std::size_t { Encryption, Decryption, Copy, DragOut };
inline constexpr std::size_t WorkKindCount = 4;

struct WorkCounts {
  std::int64_t queued = 0;  // every file counted so far, settled or not
  std::int64_t running = 0;
  std::int64_t done = 0;
  std::int64_t failed = 0;
  std::int64_t cancelled = 0;
  std::uint64_t bytesQueued = 0;
  std::uint64_t bytesDone = 0;                  // of the files done
  std::uint64_t bytesCancelled = 0;             // of the files cancelled
  std::string currentFile;                      // the file started last
  WorkKind currentKind = WorkKind::Encryption;  // the work on that file

  // Files known but neither settled nor started.
  std::int64_t waiting() const;
  // Files counted but not settled, running ones included.
  std::int64_t unsettled() const;

  WorkCounts& operator+=(const WorkCounts& other);
};

class WorkProgress {
 public:
  // A file became known and will be worked on.
  void queue_file(WorkKind kind, std::uint64_t bytes);
  void start_file(WorkKind kind, const std::string& file);
  // A started file ended: done when it succeeded, failed otherwise.
  void finish_file(WorkKind kind, std::uint64_t bytes, bool succeeded);
  // A queued file that never started ended: failed when it could not be
  // handed on, cancelled when the user dropped it.
  void fail_queued_file(WorkKind kind);
  void cancel_queued_file(WorkKind kind, std::uint64_t bytes);

  WorkCounts counts(WorkKind kind) const;
  // Every kind added together; the current file is that of the kind that
  // started one last.
  WorkCounts total() const;

 private:
  WorkCounts& of(WorkKind kind) { return counts_[static_cast<std::size_t>(kind)]; }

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

// Runs the work of one file counted as started, then done when it returns
// true, failed when it returns false or throws (rethrown).
template <typename Work>
bool run_counted(WorkProgress& progress, WorkKind kind, const std::string& file, Work work) {
  progress.start_file(kind, file);
  bool succeeded = false;
  try {
    succeeded = work();
  } catch (...) {
    progress.finish_file(kind, file_bytes(file), false);
    throw;
  }
  progress.finish_file(kind, file_bytes(file), succeeded);
  return succeeded;
}

}  // namespace morva
