#pragma once

// Long work on files that the window's thread must not wait for: the work
// runs on a thread of its own while the window goes on handling events.
// Once it has taken a moment, a modal progress dialog shows "<what> n of N"
// with a Cancel button; Cancel asks the work to stop taking new files.

#include <QString>
#include <atomic>
#include <cstddef>
#include <functional>

class QWidget;

namespace morva {

// What the work reports while it runs, and what the window asks of it.
struct FileProgress {
  std::atomic<std::size_t> finished{0};
  std::atomic<bool> canceled{false};
};

// Runs `work` on another thread and handles the window's events until it
// has ended; the progress dialog (a child of `parent`, which may be null)
// counts `progress.finished` up to `total`. `work` must not throw and must
// not call into the window directly.
void work_with_progress(QWidget* parent, const QString& what, std::size_t total, FileProgress& progress,
                        const std::function<void()>& work);

// Handles the window's events until the condition holds, looking every few
// milliseconds: for one that waits on work that an outer call runs.
void handle_events_until(const std::function<bool()>& condition);

}  // namespace morva
