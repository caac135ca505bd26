#include "services/work_progress.h"

#include <system_error>

namespace morva {

std::int64_t WorkCounts::waiting() const { return unsettled() - running; }

std::int64_t WorkCounts::unsettled() const { return queued - done - failed - cancelled; }

WorkCounts& WorkCounts::operator+=(const WorkCounts& other) {
  queued += other.queued;
  running += other.running;
  done += other.done;
  failed += other.failed;
  cancelled += other.cancelled;
  bytesQueued += other.bytesQueued;
  bytesDone += other.bytesDone;
  bytesCancelled += other.bytesCancelled;
  return *this;
}

void WorkProgress::queue_file(WorkKind kind, std::uint64_t bytes) {
  std::lock_guard lock(mutex_);
  ++of(kind).queued;
  of(kind).bytesQueued += bytes;
}

void WorkProgress::start_file(WorkKind kind, const std::string& file) {
  std::lock_guard lock(mutex_);
  ++of(kind).running;
  of(kind).currentFile = file;
  of(kind).currentKind = kind;
  lastStarted_ = kind;
}

void WorkProgress::finish_file(WorkKind kind, std::uint64_t bytes, bool succeeded) {
  std::lock_guard lock(mutex_);
  WorkCounts& counts = of(kind);
  --counts.running;
  if (succeeded) {
    ++counts.done;
    counts.bytesDone += bytes;
  } else {
    ++counts.failed;
  }
  if (counts.running == 0) counts.currentFile.clear();
}

void WorkProgress::fail_queued_file(WorkKind kind) {
  std::lock_guard lock(mutex_);
  ++of(kind).failed;
}

void WorkProgress::cancel_queued_file(WorkKind kind, std::uint64_t bytes) {
  std::lock_guard lock(mutex_);
  ++of(kind).cancelled;
  of(kind).bytesCancelled += bytes;
}

WorkCounts WorkProgress::counts(WorkKind kind) const {
  std::lock_guard lock(mutex_);
  return counts_[static_cast<std::size_t>(kind)];
}

WorkCounts WorkProgress::total() const {
  std::lock_guard lock(mutex_);
  WorkCounts total;
  for (const WorkCounts& counts : counts_) total += counts;
  total.currentFile = counts_[static_cast<std::size_t>(lastStarted_)].currentFile;
  total.currentKind = lastStarted_;
  return total;
}

std::uint64_t file_bytes(const std::filesystem::path& file) {
  std::error_code error;
  const std::uintmax_t bytes = std::filesystem::file_size(file, error);
  return error ? 0 : bytes;
}

bool counts_as_file(const std::filesystem::path& entry) {
  std::error_code error;
  return !std::filesystem::is_directory(entry, error);
}

}  // namespace morva
