// A drop through the real window: the main window on the real services
// (offscreen platform, shown, its event loop running), the home folder bound
// to a noisy JPEG keypic with the settings of a fresh context, and 1,000 or
// 10,000 files of 4 KiB dropped with the left button onto the file view.
// Timed from the drop until every file is encrypted, its row is in the view
// and the log pane has every line of the drop.
//
// Counters: files_per_s through the window; baseline_files_per_s, the same
// files encrypted into the same kind of drive by the services alone (their
// log read by a window that only counts); ratio, the window's rate over the
// baseline's; stall_ms, the longest time the window's thread did not handle
// its events during the drop (the lateness of a 10 ms timer);
// window_cpu_ms_per_file, the processor time of the window's thread during
// the drop for each file, which other programs on the machine do not sway;
// lost_files, the files of the drop that never arrived (the label says so
// too, and when the drop did not settle within the time limit).
//
// With the 12-megapixel keypic and 1,024 keys the keypic dominates; with a
// 64 x 64 keypic and the few keys it allows (the keys setting "all") the
// engine is cheap and the window's own cost per file shows.

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bus/queue.h"
#include "services/bindings.h"
#include "services/paced_requests.h"
#include "services/settings.h"
#include "services_drive.h"
#include "test_files.h"
#include "ui/views/file_view.h"
#include "ui/views/keypic_view.h"
#include "ui/window/log_pane.h"
#include "ui/window/velt_app.h"
#include "ui/window/velt_dlg.h"
#include "window_benchmark_main.h"
#include "window_event_loop.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t FileBytes = 4096;
// A drop that has not settled by then is reported as not finished.
constexpr std::chrono::seconds TimeLimit(600);
// Files still missing once neither rows nor log lines have come for this
// long are lost.
constexpr std::chrono::seconds QuietEnd(30);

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

struct KeypicSize {
  std::uint64_t width;
  std::uint64_t height;
};

struct DropFigures {
  double seconds = 0;
  double stallMillis = 0;
  // Processor time of the window's thread.
  double windowSeconds = 0;
  std::size_t encrypted = 0;
  // Whether the window settled before the time ran out.
  bool finished = false;
};

// The window on a new drive whose home folder is bound; drops the files of
// the source folder onto its file view. Waits until every file has its row
// and its lines in the log, or, when files are lost, until neither rows nor
// lines have come for a while.
DropFigures drop_through_window(const fs::path& source, std::size_t files, const KeypicSize& keypic) {
  morva::test::TempDir temp;
  const fs::path home = temp.path() / "MorvaDrive";
  fs::create_directories(home / ".keypics");
  morva::test::writeNoisyJpeg(home / ".keypics" / morva::bench::KeypicName, keypic.width, keypic.height, 11);
  const morva::bench::ScopedHandOutParent handOutParent(temp.path());

  morva::VeltApp app(home);
  morva::VeltDlg& window = app.dialog();
  window.show();
  const morva::LogPane& log = window.logPane();
  morva::bench::wait_for([&] { return window.keypicView().count() == 1; }, log);
  morva::bench::publish_ten_hour_binding(fs::canonical(home));
  morva::bench::wait_for([&] { return morva::find_binding(app.context(), fs::canonical(home).string(), true).found; },
                         log);

  const std::unique_ptr<QMimeData> data = file_list(source);
  const QAbstractItemModel& rows = *window.fileView().currentView()->model();
  // A file's lines are in the log once the one that ends them is.
  morva::bench::LogLineCount filesLogged(
      log, [](const std::string& line) { return line.find("... encrypt took") != std::string::npos; });
  int lastRows = -1;
  int lastLines = -1;
  auto lastChange = Clock::now();
  bool quiet = false;
  DropFigures figures;
  const auto start = Clock::now();
  const double startCpu = morva::bench::thread_seconds();
  // Dropped from the running event loop, so that the drop's own work counts
  // as a stall too.
  std::optional<bool> dropped;
  QTimer::singleShot(0, [&] { dropped = drop_on(*window.fileView().currentView()->viewport(), *data); });
  const morva::bench::EventLoopRun run = morva::bench::run_until(
      [&] {
        if (!dropped) return false;
        if (!*dropped) return true;
        if (rows.rowCount() >= int(files) && filesLogged() >= files) return true;
        if (rows.rowCount() != lastRows || log.blockCount() != lastLines) {
          lastRows = rows.rowCount();
          lastLines = log.blockCount();
          lastChange = Clock::now();
        }
        quiet = Clock::now() - lastChange > QuietEnd;
        return quiet;
      },
      TimeLimit);
  if (!dropped || !*dropped) throw morva::bench::failure("the file view refused the drop", log);
  figures.finished = run.finished;
  figures.stallMillis = run.stallMillis;
  // A drop that lost files ended with its last row or line.
  figures.seconds = std::chrono::duration<double>((quiet ? lastChange : Clock::now()) - start).count();
  figures.windowSeconds = morva::bench::thread_seconds() - startCpu;
  figures.encrypted = filesLogged();
  return figures;
}

// The same files encrypted into a drive by the services alone, handed over
// as fast as the bus takes them.
double encrypt_with_services(const fs::path& source, std::size_t files, const KeypicSize& keypic) {
  morva::bench::ServicesDrive drive(keypic.width, keypic.height);
  const auto start = Clock::now();
  for (const fs::directory_entry& entry : fs::directory_iterator(source))
    morva::publish_request(
        {rms::Event("EncryptUnknownSrc", entry.path().string()), rms::Event("EncryptUnknownDst", drive.home.string())});
  drive.window->wait_for(files);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void DropIntoWindow(benchmark::State& state, const KeypicSize& keypic, std::int32_t keys, std::size_t files) {
  morva::keyPoolSize = keys;
  morva::test::TempDir temp;
  const fs::path source = temp.path() / "photos";
  morva::bench::write_folder(source, files, FileBytes);

  double seconds = 0, baselineSeconds = 0, stallMillis = 0, windowSeconds = 0;
  std::size_t lost = 0;
  bool finished = true;
  for (auto _ : state) {
    const DropFigures figures = drop_through_window(source, files, keypic);
    seconds += figures.seconds;
    stallMillis = std::max(stallMillis, figures.stallMillis);
    windowSeconds += figures.windowSeconds;
    lost += files - figures.encrypted;
    finished = finished && figures.finished;
    state.SetIterationTime(figures.seconds);
    baselineSeconds += encrypt_with_services(source, files, keypic);
  }
  morva::keyPoolSize = 1024;
  const double runs = double(state.iterations());
  const double arrived = double(files) * runs - double(lost);
  state.counters["files_per_s"] = arrived / seconds;
  state.counters["baseline_files_per_s"] = double(files) * runs / baselineSeconds;
  state.counters["ratio"] = state.counters["files_per_s"] / state.counters["baseline_files_per_s"];
  state.counters["stall_ms"] = stallMillis;
  state.counters["window_cpu_ms_per_file"] = windowSeconds * 1e3 / (double(files) * runs);
  state.counters["lost_files"] = double(lost);
  if (!finished) state.SetLabel("did not finish in " + std::to_string(TimeLimit.count()) + " s");
  if (lost > 0) state.SetLabel(std::to_string(lost) + " files lost");
}

BENCHMARK_CAPTURE(DropIntoWindow, keypic_12MP, KeypicSize{4000, 3000}, 1024, 1000)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(DropIntoWindow, keypic_64px_all_keys, KeypicSize{64, 64}, 0, 1000)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(DropIntoWindow, keypic_64px_all_keys_10000_files, KeypicSize{64, 64}, 0, 10000)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return morva::bench::run_window_benchmarks(argc, argv); }
