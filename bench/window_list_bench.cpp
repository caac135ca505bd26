// A big folder opened in the real window: the main window on the real
// services (offscreen platform, shown, its event loop running) in one view
// mode, and a drive folder of 10,000 or 100,000 small files with varied
// names (one in a hundred a folder) opened as a double-click opens it.
// Timed from the opening until the view holds every row and has laid out
// the last one, against a plain QFileSystemModel in a QListView (a
// QTreeView for details) showing the same folder in the same run.
//
// Counters: rows, the rows in the view at the end; after_listing_s, the time
// from the end of the folder worker's listing to the last row laid out;
// read_s, the time the folder worker takes to list the folder when the
// window costs nothing (the services alone), and after_read_s, the window's
// time beyond that; stall_ms, the longest time the window's thread did not
// handle its events (the lateness of a 10 ms timer); startup_stall_ms, the
// longest such stall from the program's start on the drive until its home
// folder is shown, the start-up sweep included; baseline_s and
// baseline_stall_ms, the same for the plain view; ratio, the baseline's
// time over the window's.
// A listing still unfinished after two minutes is cut short: the label says
// "did not finish", rows tells how far it got, and its ratio is an upper
// bound.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <QAbstractItemView>
#include <QFileSystemModel>
#include <QListView>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <unistd.h>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "bus/queue.h"
#include "log_counting_window.h"
#include "services/main_window.h"
#include "services/service_context.h"
#include "test_files.h"
#include "ui/views/file_view.h"
#include "ui/window/log_pane.h"
#include "ui/window/velt_app.h"
#include "ui/window/velt_dlg.h"
#include "window_benchmark_main.h"
#include "window_event_loop.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A listing not done by then is reported as not finished.
constexpr std::chrono::seconds TimeLimit(120);
constexpr const char* BigFolder = "big";
// Opened right after the big folder: not a drive folder, so the folder
// worker only names it in an error line, once the listing before it is
// done.
constexpr const char* EndOfListing = "window_list_bench-end-of-listing";

// Whether the log line is the folder worker's refusal of the folder opened
// after the big one. Verbose logging names that request in a line of its
// own as soon as it is made.
bool ends_listing(const std::string& line) {
  return line.find("ERROR") != std::string::npos && line.find(EndOfListing) != std::string::npos;
}

// The name of the folder's entry number `entry`: camera pictures, scans,
// invoices, music and documents, some with non-ASCII letters, all unique.
std::string entry_name(std::size_t entry) {
  const std::size_t day = entry % 28 + 1, month = entry / 28 % 12 + 1, year = 2005 + entry / 336 % 20;
  switch (entry % 10) {
    case 0: return fmt::format("IMG_{}{:02}{:02}_{:06}.jpg", year, month, day, entry);
    case 1: return fmt::format("Scan {:05}.pdf", entry);
    case 2: return fmt::format("invoice-{}-{:02}-{:02} ({}).pdf", year, month, day, entry);
    case 3: return fmt::format("notes_{}.txt", entry);
    case 4: return fmt::format("Report Q{} {} v{}.docx", entry % 4 + 1, year, entry);
    case 5: return fmt::format("track {:05} - Morning Walk.mp3", entry);
    case 6: return fmt::format("backup-{}.tar.gz", entry);
    case 7: return fmt::format("\u00dcbersicht {}.xlsx", entry);
    case 8: return fmt::format("r\u00e9sum\u00e9-{}.odt", entry);
    default: return fmt::format("photo {}.PNG", entry);
  }
}

// A home folder holding the drive folder "big" of `entries` entries, one
// in a hundred a folder; made once per size for the whole run.
struct BigDrive {
  morva::test::TempDir temp;
  fs::path home = temp.path() / "MorvaDrive";
  std::size_t entries;

  explicit BigDrive(std::size_t count) : entries(count) {
    const fs::path big = home / BigFolder;
    fs::create_directories(home / ".keypics");
    fs::create_directories(big / ".keypics");
    const std::string content = morva::test::patternBytes(600, 3);
    for (std::size_t entry = 0; entry < entries; ++entry) {
      if (entry % 100 == 99)
        fs::create_directory(big / fmt::format("Album {}", entry));
      else
        morva::test::writeFile(big / entry_name(entry), content.substr(0, entry * 7 % content.size()));
    }
    // On disk before any timing: write-back would otherwise run beside the
    // first listing.
    ::sync();
  }
};

const BigDrive& big_drive(std::size_t entries) {
  static std::map<std::size_t, std::unique_ptr<BigDrive>> drives;
  std::unique_ptr<BigDrive>& drive = drives[entries];
  if (!drive) drive = std::make_unique<BigDrive>(entries);
  return *drive;
}

struct ListingFigures {
  bool finished = false;
  int rows = 0;
  double seconds = 0;
  // From the end of the listing to the last row laid out.
  std::optional<double> afterListingSeconds;
  double stallMillis = 0;
  // The longest the window's thread was kept from its events from the
  // program's start until the home folder was shown.
  double startupStallMillis = 0;
  // The size of the view that showed the rows.
  QSize viewSize;
};

// Whether the view holds `rows` rows and has laid out the last of them.
bool shows_every_row(const QAbstractItemView& view, const QModelIndex& root, int rows) {
  const QAbstractItemModel& model = *view.model();
  return model.rowCount(root) == rows && view.visualRect(model.index(rows - 1, 0, root)).isValid();
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The window on the drive in the view mode, its home folder shown; opens
// the big folder as a double-click on its row does.
ListingFigures list_in_window(const BigDrive& drive, std::int32_t mode) {
  const morva::bench::ScopedHandOutParent handOutParent(drive.temp.path());
  const auto starting = Clock::now();
  morva::VeltApp app(drive.home);
  morva::VeltDlg& window = app.dialog();
  window.SetViewMode(mode);
  window.show();
  const double startMillis = seconds_since(starting) * 1e3;
  const morva::LogPane& log = window.logPane();
  const QAbstractItemView& view = *window.fileView().currentView();
  const morva::bench::EventLoopRun homeShown =
      morva::bench::run_until([&] { return shows_every_row(view, {}, 1); }, TimeLimit);
  if (!homeShown.finished) throw morva::bench::failure("the window did not show the home folder", log);

  const int rows = int(drive.entries);
  std::optional<double> listedAt;
  morva::bench::LogLineCount listingEnds(log, ends_listing);
  const auto start = Clock::now();
  QTimer::singleShot(0, [&] {
    window.OpenItem(BigFolder);
    rms::publish("FolderOpen", (drive.temp.path() / EndOfListing).string());
  });
  const morva::bench::EventLoopRun run = morva::bench::run_until(
      [&] {
        if (!listedAt && listingEnds() > 0) listedAt = seconds_since(start);
        return listedAt && shows_every_row(view, {}, rows);
      },
      TimeLimit);
  ListingFigures figures;
  figures.finished = run.finished;
  figures.rows = view.model()->rowCount();
  figures.seconds = seconds_since(start);
  if (run.finished) figures.afterListingSeconds = figures.seconds - *listedAt;
  figures.stallMillis = run.stallMillis;
  figures.startupStallMillis = std::max(startMillis, homeShown.stallMillis);
  figures.viewSize = view.size();
  // A hidden view lays nothing out, so a listing cut short ends soon.
  window.hide();
  return figures;
}

std::unique_ptr<QAbstractItemView> plain_view(std::int32_t mode) {
  if (mode == morva::FileView::DetailsMode) return std::make_unique<QTreeView>();
  auto list = std::make_unique<QListView>();
  list->setViewMode(mode == morva::FileView::IconMode ? QListView::IconMode : QListView::ListMode);
  return list;
}

// A plain QFileSystemModel in a plain view of the mode and size on the
// same folder.
ListingFigures list_in_plain_view(const BigDrive& drive, std::int32_t mode, const QSize& size) {
  QFileSystemModel model;
  const std::unique_ptr<QAbstractItemView> view = plain_view(mode);
  view->setModel(&model);
  view->resize(size);
  view->show();
  const int rows = int(drive.entries);
  const auto start = Clock::now();
  const QModelIndex root = model.setRootPath(QString::fromStdString((drive.home / BigFolder).string()));
  view->setRootIndex(root);
  const morva::bench::EventLoopRun run =
      morva::bench::run_until([&] { return shows_every_row(*view, root, rows); }, TimeLimit);
  ListingFigures figures;
  figures.finished = run.finished;
  figures.rows = model.rowCount(root);
  figures.seconds = seconds_since(start);
  figures.stallMillis = run.stallMillis;
  figures.viewSize = size;
  return figures;
}

// How long the folder worker takes to list the big folder when the window
// costs nothing: the services alone, their window only reading the log.
double read_with_services(const BigDrive& drive) {
  const auto window = std::make_shared<morva::bench::LogCountingWindow>();
  morva::set_main_window(window);
  double seconds = 0;
  {
    morva::ServiceContext context;
    morva::start_services(context, drive.home.string());
    const auto start = Clock::now();
    rms::publish("FolderOpen", (drive.home / BigFolder).string());
    rms::publish("FolderOpen", (drive.temp.path() / EndOfListing).string());
    window->wait_for_line(ends_listing);
    seconds = seconds_since(start);
  }
  morva::set_main_window(nullptr);
  return seconds;
}

void ListFolder(benchmark::State& state, std::int32_t mode, std::size_t entries) {
  const BigDrive& drive = big_drive(entries);
  ListingFigures window, plain;
  double readSeconds = 0;
  for (auto _ : state) {
    window = list_in_window(drive, mode);
    state.SetIterationTime(window.seconds);
    plain = list_in_plain_view(drive, mode, window.viewSize);
    readSeconds = read_with_services(drive);
  }
  state.counters["rows"] = window.rows;
  if (window.afterListingSeconds) state.counters["after_listing_s"] = *window.afterListingSeconds;
  state.counters["read_s"] = readSeconds;
  state.counters["after_read_s"] = window.seconds - readSeconds;
  state.counters["stall_ms"] = window.stallMillis;
  state.counters["startup_stall_ms"] = window.startupStallMillis;
  state.counters["baseline_s"] = plain.seconds;
  state.counters["baseline_stall_ms"] = plain.stallMillis;
  state.counters["ratio"] = plain.seconds / window.seconds;
  if (!window.finished) state.SetLabel(fmt::format("did not finish in {} s", TimeLimit.count()));
  if (!plain.finished) state.SetLabel(fmt::format("baseline did not finish in {} s", TimeLimit.count()));
}

// Registers a listing for each size and view mode, the small folders first.
void register_listings() {
  constexpr std::array<std::pair<const char*, std::int32_t>, 3> Modes{{{"icons", morva::FileView::IconMode},
                                                                       {"list", morva::FileView::ListMode},
                                                                       {"details", morva::FileView::DetailsMode}}};
  for (const std::size_t entries : {10000, 100000})
    for (const auto& [name, mode] : Modes)
      benchmark::RegisterBenchmark(fmt::format("ListFolder/{}_{}", name, entries).c_str(), ListFolder, mode, entries)
          ->UseManualTime()
          ->Unit(benchmark::kSecond)
          ->Iterations(1);
}

}  // namespace

int main(int argc, char** argv) {
  register_listings();
  return morva::bench::run_window_benchmarks(argc, argv);
}
