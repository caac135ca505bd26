/*
 * Keeps the per-kind counters of WorkProgress under one mutex, so every update and every copy read
 * out is consistent. A file moves from queued through running (start_file, advance_file) to done,
 * failed or cancelled (finish_file), or goes straight from queued to settled when it never starts.
 * The free helpers read a file's size and status without throwing.
 */
#include "services/work_progress.h"

#include <system_error>

#include "services/service_log.h"

namespace morva {

// Example: 10 queued, 3 done, 1 failed and 2 running give 6 unsettled and 4 waiting.
std::int64_t WorkCounts::waiting() const { return unsettled() - running; }

std::int64_t WorkCounts::unsettled() const { return queued - done - failed - cancelled; }

// Running bytes are included so the figure moves while a large file is worked through; finish_file
// takes them back out before it adds the whole file to a settled total.
std::uint64_t WorkCounts::bytesSettled() const { return bytesDone + bytesFailed + bytesCancelled + bytesRunning; }

WorkCounts& WorkCounts::operator+=(const WorkCounts& other) {
  queued += other.queued;
  running += other.running;
  done += other.done;
  failed += other.failed;
  cancelled += other.cancelled;
  bytesQueued += other.bytesQueued;
  bytesDone += other.bytesDone;
  bytesFailed += other.bytesFailed;
  bytesCancelled += other.bytesCancelled;
  bytesRunning += other.bytesRunning;
  return *this;
}

void WorkProgress::queue_file(WorkKind kind, std::uint64_t bytes) {
  std::lock_guard lock(mutex_);
  ++of(kind).queued;
  of(kind).bytesQueued += bytes;
}

void WorkProgress::queue_files(WorkKind kind, std::int64_t files, std::uint64_t bytes) {
  std::lock_guard lock(mutex_);
  of(kind).queued += files;
  of(kind).bytesQueued += bytes;
}

void WorkProgress::start_file(WorkKind kind, const std::string& file) {
  std::lock_guard lock(mutex_);
  ++of(kind).running;
  of(kind).currentFile = file;
  of(kind).currentKind = kind;
  lastStarted_ = kind;
}

void WorkProgress::advance_file(WorkKind kind, std::uint64_t bytes) {
  std::lock_guard lock(mutex_);
  of(kind).bytesRunning += bytes;
}

// A 1000-byte file advanced by 600 that ends done moves bytesSettled from 600 to 1000, not to
// 1600, because its advanced bytes leave bytesRunning as the full size joins bytesDone.
void WorkProgress::finish_file(WorkKind kind, std::uint64_t bytes, FileOutcome outcome, std::uint64_t advanced) {
  std::lock_guard lock(mutex_);
  WorkCounts& counts = of(kind);
  --counts.running;
  counts.bytesRunning -= advanced;
  settle(counts, 1, bytes, outcome);
  // While another file of this kind still runs, the name stays that of the file started last.
  if (counts.running == 0) counts.currentFile.clear();
}

void WorkProgress::fail_queued_file(WorkKind kind, std::uint64_t bytes) {
  settle_queued_files(kind, 1, bytes, FileOutcome::Failed);
}

void WorkProgress::cancel_queued_file(WorkKind kind, std::uint64_t bytes) {
  settle_queued_files(kind, 1, bytes, FileOutcome::Cancelled);
}

void WorkProgress::settle_queued_files(WorkKind kind, std::int64_t files, std::uint64_t bytes, FileOutcome outcome) {
  std::lock_guard lock(mutex_);
  settle(of(kind), files, bytes, outcome);
}

void WorkProgress::settle(WorkCounts& counts, std::int64_t files, std::uint64_t bytes, FileOutcome outcome) {
  switch (outcome) {
    case FileOutcome::Done:
      counts.done += files;
      counts.bytesDone += bytes;
      break;
    case FileOutcome::Failed:
      counts.failed += files;
      counts.bytesFailed += bytes;
      break;
    case FileOutcome::Cancelled:
      counts.cancelled += files;
      counts.bytesCancelled += bytes;
      break;
  }
}

WorkCounts WorkProgress::counts(WorkKind kind) const {
  std::lock_guard lock(mutex_);
  return counts_[static_cast<std::size_t>(kind)];
}

WorkCounts WorkProgress::total() const {
  std::lock_guard lock(mutex_);
  WorkCounts total;
  for (const WorkCounts& counts : counts_) total += counts;
  // That kind's name is empty once its last running file has finished.
  total.currentFile = counts_[static_cast<std::size_t>(lastStarted_)].currentFile;
  total.currentKind = lastStarted_;
  return total;
}

std::uint64_t file_bytes(const std::filesystem::path& file) {
  std::error_code error;
  const std::uintmax_t bytes = std::filesystem::file_size(file, error);
  return error ? 0 : bytes;
}

void log_cancelled(const std::string& file) { publish_log("Cancelled " + file); }

// is_directory with an error code reports false when the status cannot be read, so such an entry
// counts as a file.
bool counts_as_file(const std::filesystem::path& entry) {
  std::error_code error;
  return !std::filesystem::is_directory(entry, error);
}

}  // namespace morva
