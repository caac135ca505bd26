#pragma once

// A few threads that work on files side by side: a worker that receives one
// request per file hands each file to the pool, so that the files of a
// dropped folder are encrypted on every core while others wait for the disk.
//
// The pool is bounded: submit blocks while the pool holds `backlog` files
// that no thread has taken yet, so a worker feeding it stops taking requests
// from its queue, and the bus's pacing holds its publishers back in turn.
//
// Each task runs inside a LogBatch, so that the log lines of one file appear
// together. Nothing a task throws ends a thread: it is reported, inside the
// task's batch, and the thread takes the next task. Tasks may finish in any
// order.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "services/worker_loop.h"

namespace morva {

// The threads of a pool for file work on this machine: one per core, and
// a few more to keep the cores busy while files wait for the disk.
std::size_t file_work_threads();

class FileWorkPool {
 public:
  using Task = std::function<void()>;

  // Starts `threads` threads (at least one); `report` receives the message
  // of whatever a task lets escape. Throws std::system_error when a thread
  // cannot be started.
  FileWorkPool(std::size_t threads, FailureReport report);
  // Finishes every task handed in, then ends the threads.
  ~FileWorkPool();
  FileWorkPool(const FileWorkPool&) = delete;
  FileWorkPool& operator=(const FileWorkPool&) = delete;

  // Hands the task to the next free thread; waits while the backlog is full.
  void submit(Task task);

 private:
  void close();
  void take_tasks();
  void run(const Task& task) const;

  const std::size_t backlog_;
  const FailureReport report_;
  std::mutex mutex_;
  std::condition_variable taskWaiting_;
  std::condition_variable roomInBacklog_;
  std::deque<Task> waiting_;
  bool closing_ = false;
  // Declared last: started once the members above exist.
  std::vector<std::jthread> threads_;
};

}  // namespace morva
