// A drop through the real window: the main window on the real services
// (offscreen platform, shown, its event loop running), the home folder bound
// to a noisy JPEG keypic with the settings of a fresh context, and 1,000
// files of 4 KiB dropped with the left button onto the file view. Timed from
// the drop until every file is encrypted, its row is in the view and the log
// pane has every line of the drop.
//
// Counters: files_per_s through the window; baseline_files_per_s, the same
// files encrypted into the same kind of drive by the services alone (their
// log read by a window that only counts); ratio, the window's rate over the
// baseline's; stall_ms, the longest time the window's thread did not handle
// its events during the drop (the lateness of a 10 ms timer);
// window_cpu_ms_per_file, the processor time of the window's thread during
// the drop for each file, which other programs on the machine do not sway.
//
// With the 12-megapixel keypic and 1,024 keys the keypic dominates; with a
// 64 x 64 keypic and the few keys it allows (the keys setting "all") the
// engine is cheap and the window's own cost per file shows.

#include <benchmark/benchmark.h>
#include <time.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QByteArray>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMimeData>
#include <QTextBlock>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bus/queue.h"
#include "services/bindings.h"
#include "services/service_log.h"
#include "services/settings.h"
#include "services_drive.h"
#include "test_files.h"
#include "ui/file_view.h"
#include "ui/keypic_view.h"
#include "ui/log_pane.h"
#include "ui/velt_app.h"
#include "ui/velt_dlg.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t Files = 1000;
constexpr std::size_t FileBytes = 4096;
constexpr const char* EndMark = "window_drop_bench: every row is in";

// The files of a folder, as a file manager offers them in a drag.
std::unique_ptr<QMimeData> file_list(const fs::path& folder) {
  QByteArray list;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    list += "file://" + QByteArray::fromStdString(entry.path().string()).toPercentEncoding("/") + "\r\n";
  auto data = std::make_unique<QMimeData>();
  data->setData("text/uri-list", list);
  return data;
}

// Drags the data onto the widget and drops it there with the left button;
// whether the widget took the drop.
bool drop_on(QWidget& target, const QMimeData& data) {
  const QPoint point(12, 12);
  const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
  QDragEnterEvent enter(point, actions, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &enter);
  QDragMoveEvent move(point, actions, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &move);
  QDropEvent drop(point, actions, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &drop);
  return drop.isAccepted();
}

// Runs the window's event loop until the condition holds, checked every
// 10 ms; returns the longest lateness of those checks in milliseconds, or
// nothing when the time ran out.
std::optional<double> run_until(const std::function<bool()>& done, std::chrono::seconds timeout) {
  QEventLoop loop;
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  tick.setInterval(10);
  QElapsedTimer sinceTick;
  QElapsedTimer total;
  double longestStall = 0;
  bool finished = false;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    longestStall = std::max(longestStall, double(sinceTick.nsecsElapsed()) / 1e6 - 10);
    sinceTick.start();
    finished = done();
    if (finished || total.elapsed() > std::chrono::milliseconds(timeout).count()) loop.quit();
  });
  sinceTick.start();
  total.start();
  tick.start();
  loop.exec();
  if (!finished) return std::nullopt;
  return longestStall;
}

std::string last_log_line(const morva::LogPane& pane) {
  // The last block is the empty one after the last line feed.
  return pane.document()->lastBlock().previous().text().toStdString();
}

std::runtime_error failure(const std::string& what, const morva::LogPane& pane) {
  const std::string text = pane.toPlainText().toStdString();
  return std::runtime_error(what + "; the log ends:\n" +
                            text.substr(text.size() - std::min<std::size_t>(text.size(), 3000)));
}

// Handles events until the condition holds.
void wait_for(const std::function<bool()>& condition, const morva::LogPane& pane) {
  if (!run_until(condition, std::chrono::seconds(120))) throw failure("the window did not get ready", pane);
}

// TMPDIR names the folder while this lives.
class ScopedTmpdir {
 public:
  explicit ScopedTmpdir(const fs::path& folder) { ::setenv("TMPDIR", folder.c_str(), 1); }
  ~ScopedTmpdir() {
    if (start_)
      ::setenv("TMPDIR", start_->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }
  ScopedTmpdir(const ScopedTmpdir&) = delete;
  ScopedTmpdir& operator=(const ScopedTmpdir&) = delete;

 private:
  const std::optional<std::string> start_ =
      std::getenv("TMPDIR") ? std::optional<std::string>(std::getenv("TMPDIR")) : std::nullopt;
};

struct KeypicSize {
  std::uint64_t width;
  std::uint64_t height;
};

struct DropFigures {
  double seconds = 0;
  double stallMillis = 0;
  // Processor time of the window's thread.
  double windowSeconds = 0;
};

// Processor time of the calling thread.
double thread_seconds() {
  timespec time{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
  return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
}

// The window on a new drive whose home folder is bound; drops the files of
// the source folder onto its file view.
DropFigures drop_through_window(const fs::path& source, const KeypicSize& keypic) {
  morva::test::TempDir temp;
  const fs::path home = temp.path() / "MorvaDrive";
  fs::create_directories(home / ".keypics");
  morva::test::writeNoisyJpeg(home / ".keypics" / morva::bench::KeypicName, keypic.width, keypic.height, 11);
  // What the window hands out goes below the drive's own temporary folder.
  const ScopedTmpdir tmpdir(temp.path());

  morva::VeltApp app(home);
  morva::VeltDlg& window = app.dialog();
  window.show();
  const morva::LogPane& log = window.logPane();
  wait_for([&] { return window.keypicView().count() == 1; }, log);
  morva::bench::publish_ten_hour_binding(fs::canonical(home));
  wait_for([&] { return morva::find_binding(app.context(), fs::canonical(home).string(), true).found; }, log);

  const std::unique_ptr<QMimeData> data = file_list(source);
  const QAbstractItemModel& rows = window.fileView().model();
  bool marked = false;
  DropFigures figures;
  const auto start = Clock::now();
  const double startCpu = thread_seconds();
  // Dropped from the running event loop, so that the drop's own work counts
  // as a stall too.
  std::optional<bool> dropped;
  QTimer::singleShot(0, [&] { dropped = drop_on(*window.fileView().currentView()->viewport(), *data); });
  const std::optional<double> stallMillis = run_until(
      [&] {
        if (!dropped) return false;
        if (!*dropped) return true;
        // A failure ends the wait at once; it is reported below.
        const std::string last = last_log_line(log);
        if (last.find("ERROR") != std::string::npos || last.find("exception") != std::string::npos) return true;
        if (rows.rowCount() < int(Files)) return false;
        // Every file's lines were published before its row went in.
        if (!marked) morva::publish_log(EndMark);
        marked = true;
        return last.find(EndMark) != std::string::npos;
      },
      std::chrono::seconds(600));
  if (!stallMillis) throw failure("the drop did not finish in time", log);
  if (!*dropped) throw failure("the file view refused the drop", log);
  figures.stallMillis = *stallMillis;
  figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  figures.windowSeconds = thread_seconds() - startCpu;

  const std::string text = log.toPlainText().toStdString();
  std::size_t encrypted = 0;
  for (std::size_t at = text.find("... encrypt took"); at != std::string::npos;
       at = text.find("... encrypt took", at + 1))
    ++encrypted;
  if (encrypted != Files || text.find("ERROR") != std::string::npos)
    throw failure(std::to_string(encrypted) + " files of the drop encrypted", log);
  return figures;
}

// The same files encrypted into a drive by the services alone.
double encrypt_with_services(const fs::path& source, const KeypicSize& keypic) {
  morva::bench::ServicesDrive drive(keypic.width, keypic.height);
  const auto start = Clock::now();
  for (const fs::directory_entry& entry : fs::directory_iterator(source))
    rms::publish_group(
        {rms::Event("EncryptUnknownSrc", entry.path().string()), rms::Event("EncryptUnknownDst", drive.home.string())});
  drive.window->wait_for(Files);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void DropIntoWindow(benchmark::State& state, const KeypicSize& keypic, std::int32_t keys) {
  morva::keyPoolSize = keys;
  morva::test::TempDir temp;
  const fs::path source = temp.path() / "photos";
  morva::bench::write_folder(source, Files, FileBytes);

  double seconds = 0, baselineSeconds = 0, stallMillis = 0, windowSeconds = 0;
  for (auto _ : state) {
    const DropFigures figures = drop_through_window(source, keypic);
    seconds += figures.seconds;
    stallMillis = std::max(stallMillis, figures.stallMillis);
    windowSeconds += figures.windowSeconds;
    state.SetIterationTime(figures.seconds);
    baselineSeconds += encrypt_with_services(source, keypic);
  }
  morva::keyPoolSize = 1024;
  const double runs = double(state.iterations());
  state.counters["files_per_s"] = double(Files) * runs / seconds;
  state.counters["baseline_files_per_s"] = double(Files) * runs / baselineSeconds;
  state.counters["ratio"] = baselineSeconds / seconds;
  state.counters["stall_ms"] = stallMillis;
  state.counters["window_cpu_ms_per_file"] = windowSeconds * 1e3 / (double(Files) * runs);
}

BENCHMARK_CAPTURE(DropIntoWindow, keypic_12MP, KeypicSize{4000, 3000}, 1024)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(DropIntoWindow, keypic_64px_all_keys, KeypicSize{64, 64}, 0)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
