#include "services/file_work_pool.h"

#include <algorithm>
#include <utility>

#include "services/service_log.h"

namespace morva {

namespace {

// Files that wait for a thread, per thread: enough that no thread idles
// while the feeding worker receives the next request.
constexpr std::size_t BacklogPerThread = 2;

// Threads beyond the cores, busy while the others wait for the disk to
// make their files durable: on two cores, files of 4 KiB went in about
// 1.6 times as fast with six more threads as with one per core, and more
// threads gained nothing further.
constexpr std::size_t ThreadsWaitingForDisk = 6;

}  // namespace

std::size_t file_work_threads() { return std::max(1u, std::thread::hardware_concurrency()) + ThreadsWaitingForDisk; }

FileWorkPool::FileWorkPool(std::size_t threads, FailureReport report)
    : backlog_(BacklogPerThread * std::max<std::size_t>(threads, 1)), report_(std::move(report)) {
  try {
    do threads_.emplace_back([this] { take_tasks(); });
    while (threads_.size() < threads);
  } catch (...) {
    close();  // the threads started so far end, and are joined with threads_
    throw;
  }
}

// The threads are joined as threads_ goes, after they have run every task.
FileWorkPool::~FileWorkPool() { close(); }

void FileWorkPool::close() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  taskWaiting_.notify_all();
}

void FileWorkPool::submit(Task task) {
  std::unique_lock lock(mutex_);
  roomInBacklog_.wait(lock, [this] { return waiting_.size() < backlog_; });
  waiting_.push_back(std::move(task));
  lock.unlock();
  taskWaiting_.notify_one();
}

void FileWorkPool::take_tasks() {
  for (;;) {
    std::unique_lock lock(mutex_);
    taskWaiting_.wait(lock, [this] { return closing_ || !waiting_.empty(); });
    if (waiting_.empty()) return;  // closing, and every task is done or taken
    const Task task = std::move(waiting_.front());
    waiting_.pop_front();
    lock.unlock();
    roomInBacklog_.notify_one();
    run(task);
  }
}

void FileWorkPool::run(const Task& task) const {
  LogBatch batch;
  try {
    task();
  } catch (...) {
    report_current_failure(report_);
  }
}

}  // namespace morva
