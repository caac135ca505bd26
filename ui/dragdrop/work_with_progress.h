#pragma once

// Long work on files that the window's thread must not wait for: the work
// runs on a thread of its own while the window goes on handling events.
// Once it has taken a moment, a modal progress dialog shows "<what> n of N"
// (for work on files of known size "<what> n of N files, 1.2 MB of 30.0 MB",
// the bar then going by bytes) with a Cancel button; Cancel asks the work
// to stop.

#include <QString>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class QWidget;

namespace morva {

// What the work reports while it runs, and what the window asks of it.
struct FileProgress {
  std::atomic<std::size_t> finished{0};
  // Bytes worked through, in the files finished and those under way.
  std::atomic<std::uint64_t> bytes{0};
  std::atomic<bool> canceled{false};
};

// "1.2 MB": a size in bytes for the user, in SI units.
std::string data_size_text(std::uint64_t bytes);

// Runs `work` on another thread and handles the window's events until it
// has ended; the progress dialog (a child of `parent`, which may be null)
// counts `progress.finished` up to `total`, and with `totalBytes` also
// `progress.bytes` up to them. `work` must not throw and must not call into
// the window directly.
void work_with_progress(QWidget* parent, const QString& what, std::size_t total, FileProgress& progress,
                        const std::function<void()>& work, std::uint64_t totalBytes = 0);

// Handles the window's events until the condition holds, looking every few
// milliseconds: for one that waits on work that an outer call runs.
void handle_events_until(const std::function<bool()>& condition);

}  // namespace morva
