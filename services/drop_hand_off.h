#pragma once

// Dropped files on their way from the window to the workers. A drop may
// list thousands of files, more than the bus has room for at once, and the
// window's thread must never wait for room: so the window hands the whole
// list over here and returns, and a thread of the services publishes one
// request pair per file, paced (paced_requests.h), in list order: for
// encryption "EncryptUnknownSrc" (the file) and "EncryptUnknownDst" (the
// folder), for copying "CopyUnknownSrc" and "CopyUnknownDst".
//
// The dropped files, with every file below a dropped folder, count as
// queued (work_progress.h) once this thread takes the drop; an entry whose
// pair cannot be published is named in an "ERROR: " line and its files
// count as failed, and the entries of a drop that a Cancel came after are
// not published and their files count as cancelled, each named in a
// "Cancelled <file>" line.

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "services/queued_requests.h"

namespace morva {

struct ServiceContext;

enum class DropKind { Encrypt, Copy };

class DropHandOff {
 public:
  DropHandOff() = default;
  ~DropHandOff();
  DropHandOff(const DropHandOff&) = delete;
  DropHandOff& operator=(const DropHandOff&) = delete;

  // Starts the thread. Throws std::system_error when it cannot be started.
  void start(ServiceContext& context);
  // Asks the thread to end; a publish that waits ends once the queues close.
  void stop();
  // Ends the thread; drops that it has not taken are left.
  void join();

  // Takes a drop's files into `folder` (UTF-8 path text) and returns at once.
  void hand_off(DropKind kind, std::vector<std::filesystem::path> files, std::string folder);

 private:
  struct Drop {
    DropKind kind;
    std::vector<std::filesystem::path> files;
    std::string folder;
    Generation generation;
  };

  void run(std::stop_token stop, ServiceContext& context);
  void publish(std::stop_token stop, ServiceContext& context, const Drop& drop) const;

  std::mutex mutex_;
  std::condition_variable_any dropWaiting_;
  std::deque<Drop> drops_;
  ServiceContext* context_ = nullptr;
  std::jthread thread_;
};

}  // namespace morva
