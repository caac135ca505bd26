/*
 * Builds the status line: a text on the current file work, a progress bar, a Cancel button and the
 * binding of the folder shown. A timer calls refresh every 200 ms. refresh takes the service's
 * total work counts, cuts them down to the current run, and sets the text, bar, button and binding
 * label from that. A run begins when unsettled work appears after an idle moment, so the counts
 * shown start from the last idle snapshot.
 */
#include "ui/window/work_status_line.h"

#include <fmt/format.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <chrono>
#include <cmath>
#include <exception>

#include "services/queued_requests.h"
#include "services/service_context.h"
#include "services/utc_text.h"
#include "ui/files/drive_paths.h"
#include "ui/dragdrop/work_with_progress.h"
#include "ui/files/text_locale.h"
#include "ui/window/binding_time_left.h"

namespace morva {

namespace {

// Often enough that the counts follow the work and the countdown never
// skips a second.
constexpr std::chrono::milliseconds RefreshPeriod{200};

// The bar's steps when it goes by bytes.
constexpr int ProgressSteps = 10'000;

std::string count_text(std::int64_t count) {
  // Negative counts are shown as zero before the locale formats them.
  return text_locale().sizeText(static_cast<std::uint64_t>(std::max<std::int64_t>(count, 0)));
}

const char* work_verb(WorkKind kind) {
  switch (kind) {
    case WorkKind::Encryption: return "encrypting";
    case WorkKind::Decryption: return "decrypting";
    case WorkKind::Copy: return "copying";
    case WorkKind::DragOut: return "dragging out";
  }
  // Reached only for a kind value outside the cases listed above.
  return "working on";
}

// Subtracts the run's starting counts field by field; running, currentFile and currentKind are not
// subtracted and stay as in now.
WorkCounts since(const WorkCounts& now, const WorkCounts& start) {
  WorkCounts run = now;
  run.queued -= start.queued;
  run.done -= start.done;
  run.failed -= start.failed;
  run.cancelled -= start.cancelled;
  run.bytesQueued -= start.bytesQueued;
  run.bytesDone -= start.bytesDone;
  run.bytesFailed -= start.bytesFailed;
  run.bytesCancelled -= start.bytesCancelled;
  return run;
}

}  // namespace

// With no bytes queued the bar goes by files, settled over queued, each capped at INT32_MAX.
// Otherwise it goes by the settled share of the bytes, capped at the whole and scaled to 10,000
// steps: 3 MB settled of 12 MB gives 2,500.
std::pair<int, int> progress_steps(const WorkCounts& counts) {
  if (counts.bytesQueued == 0)
    return {static_cast<int>(std::min<std::int64_t>(counts.queued - counts.unsettled(), INT32_MAX)),
            static_cast<int>(std::min<std::int64_t>(counts.queued, INT32_MAX))};
  const double share = static_cast<double>(std::min(counts.bytesSettled(), counts.bytesQueued)) /
                       static_cast<double>(counts.bytesQueued);
  return {static_cast<int>(std::lround(share * ProgressSteps)), ProgressSteps};
}

std::string work_text(const WorkCounts& counts) {
  if (counts.queued <= 0) return "No file work";
  // The "queued" figure is waiting(), not queued. Further on, the bytes done include the bytes
  // under way, and cancelled bytes are left out of the whole.
  std::string text = fmt::format("{} queued, {} done", count_text(counts.waiting()), count_text(counts.done));
  if (counts.failed > 0) text += fmt::format(", {} failed", count_text(counts.failed));
  if (counts.cancelled > 0) text += fmt::format(", {} cancelled", count_text(counts.cancelled));
  text += fmt::format(", {} of {}", data_size_text(counts.bytesDone + counts.bytesRunning),
                      data_size_text(counts.bytesQueued - counts.bytesCancelled));
  if (counts.running > 0 && !counts.currentFile.empty())
    text += fmt::format("; {} {}", work_verb(counts.currentKind),
                        std::filesystem::path(counts.currentFile).filename().string());
  return text;
}

std::string binding_text(const BindingLookup& binding, std::int64_t nowTicks, const std::filesystem::path& home) {
  // A binding that was found but has already expired reads as no binding.
  if (!binding.found || binding.expiry <= nowTicks) return "No binding";
  // The top folder is named as the user named it, not "." as the caption has it.
  const std::filesystem::path relative = relative_to_home(binding.folder, home);
  // When the binding's folder is home itself, relative_to_home gives ".", and home's own name is
  // shown instead. Appending "" adds a trailing separator, so parent_path gives home and not its
  // parent.
  const std::string folder = relative == "." ? (home / "").parent_path().filename().string() : relative.string();
  return fmt::format("Bound: folder \u201c{}\u201d with {}, {} left{}", folder, binding.keypic,
                     time_left_text(binding.expiry, nowTicks),
                     binding_ends_soon(binding.expiry, nowTicks) ? " (ends soon: bind again to go on)" : "");
}

WorkStatusLine::WorkStatusLine(ServiceContext& context, QWidget* parent)
    : QWidget(parent),
      context_(context),
      work_(new QLabel(this)),
      progress_(new QProgressBar(this)),
      cancel_(new QPushButton("Cancel", this)),
      binding_(new QLabel(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(work_, 1);
  layout->addWidget(progress_);
  layout->addWidget(cancel_);
  layout->addWidget(binding_);
  // A long file name must not push the binding off the line.
  work_->setMinimumWidth(0);
  // Ignored lets the label shrink below its text, so the binding label keeps its room.
  work_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  progress_->setTextVisible(false);
  progress_->setMaximumWidth(160);
  cancel_->setToolTip("Stop the file work under way: files not started are dropped, files being worked on stop");
  connect(cancel_, &QPushButton::clicked, this, [this] {
    // The refresh follows at once, so the button and bar change without waiting for the timer.
    cancel_queued_work(context_);
    refresh();
  });
  connect(&refreshing_, &QTimer::timeout, this, [this] { refresh(); });
  refreshing_.start(RefreshPeriod);
  // Fills the line before the timer's first tick.
  refresh();
}

// busy_ and lastIdle_ carry state across refreshes. While nothing is unsettled, each call keeps
// the total as lastIdle_; the first call that finds unsettled work makes that snapshot runStart_.
// Example: 5 queued and done before, then 3 more queued, shows 3 queued and 0 done.
WorkCounts WorkStatusLine::currentRun() {
  const WorkCounts total = context_.progress.total();
  if (total.unsettled() > 0) {
    if (!busy_) runStart_ = lastIdle_;
    busy_ = true;
  } else {
    busy_ = false;
    lastIdle_ = total;
  }
  return since(total, runStart_);
}

std::string WorkStatusLine::bindingShown() const {
  // Any std::exception from the current path or the lookup falls back to an empty lookup, which
  // binding_text shows as no binding.
  try {
    return binding_text(find_binding(context_, std::filesystem::current_path().string(), true),
                        ticks_since_1970(context_.clock()), context_.homePath);
  } catch (const std::exception&) {
    return binding_text(BindingLookup{}, 0, {});  // the folder shown is going away
  }
}

void WorkStatusLine::refresh() {
  const WorkCounts run = currentRun();
  work_->setText(QString::fromStdString(work_text(run)));
  // The bar and Cancel are shown and enabled only while the run still has unsettled work.
  const bool waiting = run.unsettled() > 0;
  progress_->setVisible(waiting);
  if (waiting) {
    const auto [done, whole] = progress_steps(run);
    progress_->setRange(0, whole);
    progress_->setValue(done);
  }
  cancel_->setEnabled(waiting);
  binding_->setText(QString::fromStdString(bindingShown()));
}

}  // namespace morva
