#include "ui/window/work_status_line.h"

#include <fmt/format.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <chrono>
#include <exception>

#include "services/queued_requests.h"
#include "services/service_context.h"
#include "services/utc_text.h"
#include "ui/files/drive_paths.h"
#include "ui/files/text_locale.h"
#include "ui/window/binding_time_left.h"

namespace morva {

namespace {

// Often enough that the counts follow the work and the countdown never
// skips a second.
constexpr std::chrono::milliseconds RefreshPeriod{200};

std::string count_text(std::int64_t count) {
  return text_locale().sizeText(static_cast<std::uint64_t>(std::max<std::int64_t>(count, 0)));
}

std::string bytes_text(std::uint64_t bytes) {
  return QLocale(QLocale::English)
      .formattedDataSize(static_cast<qint64>(bytes), 1, QLocale::DataSizeSIFormat)
      .toStdString();
}

const char* work_verb(WorkKind kind) {
  switch (kind) {
    case WorkKind::Encryption: return "encrypting";
    case WorkKind::Decryption: return "decrypting";
    case WorkKind::Copy: return "copying";
    case WorkKind::DragOut: return "dragging out";
  }
  return "working on";
}

WorkCounts since(const WorkCounts& now, const WorkCounts& start) {
  WorkCounts run = now;
  run.queued -= start.queued;
  run.done -= start.done;
  run.failed -= start.failed;
  run.cancelled -= start.cancelled;
  run.bytesQueued -= start.bytesQueued;
  run.bytesDone -= start.bytesDone;
  run.bytesCancelled -= start.bytesCancelled;
  return run;
}

}  // namespace

std::string work_text(const WorkCounts& counts) {
  if (counts.queued <= 0) return "No file work";
  std::string text = fmt::format("{} queued, {} done", count_text(counts.waiting()), count_text(counts.done));
  if (counts.failed > 0) text += fmt::format(", {} failed", count_text(counts.failed));
  if (counts.cancelled > 0) text += fmt::format(", {} cancelled", count_text(counts.cancelled));
  text +=
      fmt::format(", {} of {}", bytes_text(counts.bytesDone), bytes_text(counts.bytesQueued - counts.bytesCancelled));
  if (counts.running > 0 && !counts.currentFile.empty())
    text += fmt::format("; {} {}", work_verb(counts.currentKind),
                        std::filesystem::path(counts.currentFile).filename().string());
  return text;
}

std::string binding_text(const BindingLookup& binding, std::int64_t nowTicks, const std::filesystem::path& home) {
  if (!binding.found || binding.expiry <= nowTicks) return "No binding";
  return fmt::format("Bound to [{}] with {} for {}", relative_to_home(binding.folder, home).string(), binding.keypic,
                     time_left_text(binding.expiry, nowTicks));
}

WorkStatusLine::WorkStatusLine(ServiceContext& context, QWidget* parent)
    : QWidget(parent),
      context_(context),
      work_(new QLabel(this)),
      progress_(new QProgressBar(this)),
      cancel_(new QPushButton("Cancel queued", this)),
      binding_(new QLabel(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(work_, 1);
  layout->addWidget(progress_);
  layout->addWidget(cancel_);
  layout->addWidget(binding_);
  // A long file name must not push the binding off the line.
  work_->setMinimumWidth(0);
  work_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  progress_->setTextVisible(false);
  progress_->setMaximumWidth(160);
  cancel_->setToolTip("Drop the queued files that have not started");
  connect(cancel_, &QPushButton::clicked, this, [this] {
    cancel_queued_work(context_);
    refresh();
  });
  connect(&refreshing_, &QTimer::timeout, this, [this] { refresh(); });
  refreshing_.start(RefreshPeriod);
  refresh();
}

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
  const bool waiting = run.unsettled() > 0;
  progress_->setVisible(waiting);
  if (waiting) {
    progress_->setRange(0, static_cast<int>(std::min<std::int64_t>(run.queued, INT32_MAX)));
    progress_->setValue(static_cast<int>(std::min<std::int64_t>(run.queued - run.unsettled(), INT32_MAX)));
  }
  cancel_->setEnabled(run.waiting() > 0);
  binding_->setText(QString::fromStdString(bindingShown()));
}

}  // namespace morva
