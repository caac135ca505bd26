// The real window's event loop for the benchmarks: run until a condition
// holds, with the window's longest stall measured as the lateness of a
// 10 ms timer, and failures reported with the end of the window's log.
#pragma once

#include <time.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "ui/window/log_pane.h"

namespace morva::bench {

struct EventLoopRun {
  // Whether the condition came to hold before the time ran out.
  bool finished = false;
  // The longest time the window's thread did not handle its events.
  double stallMillis = 0;
};

// Runs the window's event loop until the condition holds, checked every
// 10 ms, or the time runs out.
inline EventLoopRun run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  QEventLoop loop;
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  tick.setInterval(10);
  QElapsedTimer sinceTick;
  QElapsedTimer total;
  EventLoopRun run;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    run.stallMillis = std::max(run.stallMillis, double(sinceTick.nsecsElapsed()) / 1e6 - 10);
    sinceTick.start();
    run.finished = done();
    if (run.finished || total.elapsed() > timeout.count()) loop.quit();
  });
  sinceTick.start();
  total.start();
  tick.start();
  loop.exec();
  return run;
}

// How many lines of the log pane are of a kind, whatever their order:
// lines from several threads land in no fixed order (a pooled file's lines
// come after its row). Each count reads only the lines added since the last.
class LogLineCount {
 public:
  LogLineCount(const LogPane& pane, std::function<bool(const std::string&)> ofKind)
      : pane_(pane), ofKind_(std::move(ofKind)) {}

  std::size_t operator()() {
    const QTextDocument& document = *pane_.document();
    // The last block is the empty one after the last line feed.
    const int lines = document.blockCount() - 1;
    for (QTextBlock block = document.findBlockByNumber(counted_); counted_ < lines; block = block.next(), ++counted_)
      if (ofKind_(block.text().toStdString())) ++found_;
    return found_;
  }

 private:
  const LogPane& pane_;
  const std::function<bool(const std::string&)> ofKind_;
  int counted_ = 0;
  std::size_t found_ = 0;
};

inline std::runtime_error failure(const std::string& what, const LogPane& pane) {
  const std::string text = pane.toPlainText().toStdString();
  return std::runtime_error(what + "; the log ends:\n" +
                            text.substr(text.size() - std::min<std::size_t>(text.size(), 3000)));
}

// Handles events until the condition holds; throws when it does not
// within two minutes.
inline void wait_for(const std::function<bool()>& condition, const LogPane& pane) {
  if (!run_until(condition, std::chrono::minutes(2)).finished) throw failure("the window did not get ready", pane);
}

// Processor time of the calling thread.
inline double thread_seconds() {
  timespec time{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
  return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
}

// XDG_RUNTIME_DIR and TMPDIR name the folder while this lives, so that what
// a window hands out stays below a benchmark's own folder.
class ScopedHandOutParent {
 public:
  explicit ScopedHandOutParent(const std::filesystem::path& folder) {
    for (const char* variable : Variables) ::setenv(variable, folder.c_str(), 1);
  }
  ~ScopedHandOutParent() {
    for (std::size_t index = 0; index < Variables.size(); ++index)
      if (start_[index])
        ::setenv(Variables[index], start_[index]->c_str(), 1);
      else
        ::unsetenv(Variables[index]);
  }
  ScopedHandOutParent(const ScopedHandOutParent&) = delete;
  ScopedHandOutParent& operator=(const ScopedHandOutParent&) = delete;

 private:
  static constexpr std::array<const char*, 2> Variables{"XDG_RUNTIME_DIR", "TMPDIR"};
  static std::optional<std::string> value_of(const char* variable) {
    const char* value = std::getenv(variable);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }
  const std::array<std::optional<std::string>, 2> start_{value_of(Variables[0]), value_of(Variables[1])};
};

}  // namespace morva::bench
