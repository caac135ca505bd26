/*
 * Runs long file work on its own thread while a local event loop keeps the window handling events,
 * and a modal progress dialog counts what the work reports through the shared atomic FileProgress.
 * A timer redraws the count from those atomics, and Cancel only sets `progress.canceled`, which
 * the work must poll. The worker posts a queued quit to the loop as it ends. The dialog, timer and
 * loop are declared before the jthread, so the thread is joined before any of them is destroyed.
 */
#include "ui/dragdrop/work_with_progress.h"

#include <QEventLoop>
#include <QLocale>
#include <QMetaObject>
#include <QProgressDialog>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>

#include "ui/window/product_name.h"

namespace morva {

namespace {

using namespace std::chrono_literals;

// Work that ends sooner shows no dialog at all.
constexpr auto ShowAfter = 300ms;
// How often the count is brought up to date.
constexpr auto CountEvery = 50ms;
// How often a waiter looks whether the work has ended.
constexpr auto LookEvery = 10ms;

// The bar's steps when it goes by bytes.
constexpr int ByteSteps = 10'000;

// QProgressDialog takes int values, so counts above INT_MAX stop at INT_MAX rather than wrapping
// negative.
int clamped(std::size_t count) { return static_cast<int>(std::min<std::size_t>(count, INT_MAX)); }

}  // namespace

std::string data_size_text(std::uint64_t bytes) {
  return QLocale(QLocale::English)
      .formattedDataSize(static_cast<qint64>(bytes), 1, QLocale::DataSizeSIFormat)
      .toStdString();
}

void work_with_progress(QWidget* parent, const QString& what, std::size_t total, FileProgress& progress,
                        const std::function<void()>& work, std::uint64_t totalBytes) {
  QProgressDialog dialog(parent);
  dialog.setWindowTitle(ProductName);
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.setMinimumDuration(static_cast<int>(std::chrono::milliseconds(ShowAfter).count()));
  // Without this, reaching the maximum would reset the dialog while the work is still winding
  // down.
  dialog.setAutoReset(false);
  // With a byte total the bar has ByteSteps fixed steps, independent of how large the bytes are.
  dialog.setRange(0, totalBytes > 0 ? ByteSteps : clamped(total));
  const auto count = [&] {
    const std::size_t finished = progress.finished.load();
    if (totalBytes == 0) {
      dialog.setLabelText(QString("%1 %2 of %3").arg(what).arg(finished).arg(total));
      dialog.setValue(clamped(finished));
      return;
    }
    // Clamped so that the bar and the text never go past the total, even if reported bytes
    // overshoot.
    const std::uint64_t bytes = std::min(progress.bytes.load(), totalBytes);
    dialog.setLabelText(QString("%1 %2 of %3 files, %4 of %5")
                            .arg(what)
                            .arg(finished)
                            .arg(total)
                            .arg(QString::fromStdString(data_size_text(bytes)))
                            .arg(QString::fromStdString(data_size_text(totalBytes))));
    // For example, 3,000,000 of 30,000,000 bytes gives 0.1 × 10,000 = 1,000 steps.
    dialog.setValue(static_cast<int>(static_cast<double>(bytes) / static_cast<double>(totalBytes) * ByteSteps));
  };
  // Called once now, so the dialog has a label and value before the first timer tick.
  count();
  QObject::connect(&dialog, &QProgressDialog::canceled, [&] { progress.canceled = true; });
  QTimer counter;
  QObject::connect(&counter, &QTimer::timeout, count);
  counter.start(CountEvery);

  QEventLoop loop;
  std::jthread worker([&] {
    work();
    // Queued, so a quit posted before `loop.exec()` starts is still delivered once the loop runs.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
}

void handle_events_until(const std::function<bool()>& condition) {
  // An already met condition returns at once, without starting a loop.
  if (condition()) return;
  QEventLoop loop;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, [&] {
    if (condition()) loop.quit();
  });
  look.start(LookEvery);
  loop.exec();
}

}  // namespace morva
