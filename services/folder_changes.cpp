/*
 * Wraps an inotify instance and an eventfd to report, in batches, which names changed in one
 * watched folder and its ".keypics". watch swaps both kernel watches under the mutex. next polls
 * both descriptors, drains the kernel queue into a FolderChanges through take_events, and from the
 * first change on gathers until a deadline before returning. A stop request writes to the eventfd
 * so that a blocked poll returns.
 */
#include "services/folder_changes.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace morva {

namespace fs = std::filesystem;

namespace {

// Entries made, removed, renamed, written or touched; not every write of a
// file being written, which shows once it is closed.
constexpr std::uint32_t ChangeMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB | IN_ONLYDIR;

// Reads errno when called, so it must be built right after the failing call, before anything else
// can change errno.
std::system_error system_failure(const char* operation) {
  return std::system_error(errno, std::generic_category(), operation);
}

int add_watch(int notifications, const fs::path& folder) {
  return inotify_add_watch(notifications, folder.c_str(), ChangeMask);
}

}  // namespace

FolderChangeWatch::FolderChangeWatch() {
  notifications_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (notifications_ < 0) throw system_failure("inotify_init1");
  wakeUp_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeUp_ < 0) {
    // Built before close, which may itself set errno.
    const std::system_error failure = system_failure("eventfd");
    close(notifications_);
    throw failure;
  }
}

FolderChangeWatch::~FolderChangeWatch() {
  close(wakeUp_);
  close(notifications_);
}

void FolderChangeWatch::watch(const fs::path& folder) {
  std::lock_guard lock(mutex_);
  // Removed first: the same folder watched again would get its old watch back.
  for (int* watch : {&folderWatch_, &keypicsWatch_}) {
    if (*watch >= 0) inotify_rm_watch(notifications_, *watch);
    *watch = -1;
  }
  // Cleared first, so a folder that cannot be watched leaves no folder named as watched.
  folder_.clear();
  folderWatch_ = add_watch(notifications_, folder);
  if (folderWatch_ < 0)
    throw fs::filesystem_error("inotify_add_watch", folder, std::error_code(errno, std::generic_category()));
  // A store that cannot be watched leaves keypicsWatch_ at -1, which no event's watch id equals,
  // so its names are never reported.
  keypicsWatch_ = add_watch(notifications_, folder / ".keypics");
  folder_ = folder;
}

void FolderChangeWatch::take_events(FolderChanges& changes) {
  alignas(inotify_event) std::array<char, 64 * 1024> buffer;
  for (;;) {
    const ssize_t length = read(notifications_, buffer.data(), buffer.size());
    // The descriptor is non-blocking: once the queue is empty read fails with EAGAIN and the drain
    // ends; an error ends it the same way.
    if (length <= 0) return;
    std::lock_guard lock(mutex_);
    // Changes gathered for a folder watched before are dropped, so one batch never mixes two
    // folders.
    if (changes.folder != folder_) changes = FolderChanges{folder_, {}, {}, false};
    for (ssize_t offset = 0; offset < length;) {
      inotify_event event;
      // The header is copied out of the byte buffer; the name follows it in event.len bytes padded
      // with NULs, hence strnlen. Each record takes sizeof event + len bytes: a 16-byte header and
      // len 16 move the offset by 32.
      std::memcpy(&event, buffer.data() + offset, sizeof event);
      const std::string name(buffer.data() + offset + sizeof event,
                             strnlen(buffer.data() + offset + sizeof event, event.len));
      offset += static_cast<ssize_t>(sizeof event + event.len);
      // An overflow event carries no name, so it must be tested before the empty-name skip or it
      // would be dropped.
      if (event.mask & IN_Q_OVERFLOW)
        changes.lost = true;
      else if (name.empty())
        continue;  // about the folder itself, not an entry
      else if (event.wd == folderWatch_)
        changes.entries.insert(name);
      else if (event.wd == keypicsWatch_)
        changes.keypics.insert(name);
    }
  }
}

std::optional<FolderChanges> FolderChangeWatch::next(std::stop_token stop, std::chrono::milliseconds gathering) {
  // Runs at once when stop is already requested, else on the requesting thread; the counter is
  // never read back, so the eventfd stays readable and every later poll returns at once, and the
  // stop check at the loop's top ends the call.
  const std::stop_callback wake(stop, [this] {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wakeUp_, &one, sizeof one);
  });
  FolderChanges changes;
  std::optional<std::chrono::steady_clock::time_point> deadline;
  for (;;) {
    if (stop.stop_requested()) return std::nullopt;
    // Without a deadline poll waits without limit; once the first change has come, the time left
    // is rounded up so poll does not wake early: 2.3 ms left gives 3.
    int timeout = -1;
    if (deadline) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return changes;
      timeout = static_cast<int>(left.count());
    }
    std::array<pollfd, 2> waits{{{notifications_, POLLIN, 0}, {wakeUp_, POLLIN, 0}}};
    // An interrupted poll counts as a wakeup: take_events then finds nothing and the loop waits
    // again.
    if (poll(waits.data(), waits.size(), timeout) < 0 && errno != EINTR) throw system_failure("poll");
    take_events(changes);
    const bool anything = changes.lost || !changes.entries.empty() || !changes.keypics.empty();
    // Set only once, at the first change, so a steady stream of changes cannot stretch the
    // gathering beyond `gathering`.
    if (anything && !deadline) deadline = std::chrono::steady_clock::now() + gathering;
  }
}

}  // namespace morva
