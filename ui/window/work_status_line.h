#pragma once

// The status line under the views: what the drive's file work is doing
// (files queued, done, failed and cancelled, bytes, the file started last),
// a progress bar while files wait, a Cancel that drops the files queued that
// have not started and stops those that run, and the binding of the folder shown with its time left,
// counting down. It reads the services' counts a few times a second; the
// workers never call it.

#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

#include "services/bindings.h"
#include "services/work_progress.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace morva {

struct ServiceContext;

// "9,880 queued, 120 done, 3 failed, 5 cancelled, 1.2 MB of 30.0 MB;
// encrypting a.txt",
// the bytes done, those of the running files so far included, of those not
// cancelled; failed and cancelled only when there
// are any, the file started last only while one runs. "No file work" before
// any.
std::string work_text(const WorkCounts& counts);

// How far the work has come, as the bar's value and maximum: by bytes, the
// bytes of failed and cancelled files and those worked through in the
// running ones counting as come, or by files when the files have no bytes.
std::pair<int, int> progress_steps(const WorkCounts& counts);

// "Bound: folder “Photos” with harbour.png, 9:59 left" (the bound folder
// relative to the home folder, the home folder by its own name, the keypic
// that keys it, the time left rounded up to whole seconds), or "No binding".
// In its last 30 seconds it adds " (ends soon: bind again to go on)".
std::string binding_text(const BindingLookup& binding, std::int64_t nowTicks, const std::filesystem::path& home);

class WorkStatusLine : public QWidget {
 public:
  WorkStatusLine(ServiceContext& context, QWidget* parent);

  // Reads the counts and the binding again; the timer calls it.
  void refresh();
  // The services are about to go: the line keeps what it shows and reads
  // them no more.
  void stopRefreshing() { refreshing_.stop(); }

  const QLabel& workLabel() const { return *work_; }
  const QProgressBar& progressBar() const { return *progress_; }
  QPushButton& cancelButton() const { return *cancel_; }
  const QLabel& bindingLabel() const { return *binding_; }

 private:
  // The counts since the drive was last idle, so that the bar and the counts
  // cover the work under way, or the last work once it is all settled.
  WorkCounts currentRun();
  // The binding text of the folder shown; a lookup that fails, as the
  // folder goes away, shows none.
  std::string bindingShown() const;

  ServiceContext& context_;
  QLabel* work_;
  QProgressBar* progress_;
  QPushButton* cancel_;
  QLabel* binding_;
  QTimer refreshing_;
  WorkCounts runStart_;
  WorkCounts lastIdle_;
  bool busy_ = false;
};

}  // namespace morva
