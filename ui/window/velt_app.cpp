#include "ui/window/velt_app.h"

#include <fmt/format.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QMetaObject>
#include <QString>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <thread>

#include "engine/locked_memory.h"
#include "services/hand_out_place.h"
#include "services/main_window.h"
#include "services/service_context.h"
#include "services/service_log.h"
#include "ui/files/drive_paths.h"
#include "ui/views/desktop_icons.h"
#include "ui/window/binding_end_watch.h"
#include "ui/window/instance_service.h"
#include "ui/window/kept_settings.h"
#include "ui/window/leaving_desk_choice.h"
#include "ui/window/main_window_bridge.h"
#include "ui/window/product_name.h"
#include "ui/window/reporting_failures.h"
#include "ui/window/session_watch.h"
#include "ui/window/start_folder.h"
#include "ui/window/termination_signals.h"
#include "ui/window/velt_dlg.h"
#include "ui/window/verbose_logging_choice.h"
#include "ui/window/work_status_line.h"

namespace morva {

namespace {

bool ask_to_save_back(QWidget* window, const std::filesystem::path& home, const std::filesystem::path& copy,
                      const std::string& source) {
  const QString name = QString::fromStdString(relative_to_home(source, home).string());
  QMessageBox question(QMessageBox::Question, ProductName,
                       QString("Save the changes to %1 back into the drive?").arg(name),
                       QMessageBox::Yes | QMessageBox::No, window);
  question.setDefaultButton(QMessageBox::Yes);
  question.setInformativeText(QString("The changed copy %1 is removed once saved; otherwise it stays.")
                                  .arg(QString::fromStdString(copy.string())));
  return question.exec() == QMessageBox::Yes;
}

}  // namespace

VeltApp::VeltApp(const std::filesystem::path& homeFolder, const std::optional<std::filesystem::path>& startFolder) {
  // Qt hands the user's locale to the C library; numbers that the program
  // writes and reads keep the C form.
  std::setlocale(LC_NUMERIC, "C");
  use_desktop_icon_theme();
  QCoreApplication::setOrganizationName("MORVA IoT");

  context_ = std::make_unique<ServiceContext>();
  // Chosen before the services start, so that start-up is traced only when
  // asked for.
  load_kept_settings(*context_);
  context_->verboseLogging = kept_verbose_logging();
  dialog_ = std::make_unique<VeltDlg>(*context_);
  // The window is in place before the workers start, so that what start-up
  // itself logs (unfinished files removed) reaches the log pane.
  set_main_window(std::make_shared<MainWindowBridge>(dialog_.get(), *context_));
  try {
    start_services(*context_, homeFolder.string());
    setLockShortfallReport([](const std::string& text) { publish_log(text); });
    dialog_->OnInitDialog(folder_to_show(startFolder));
  } catch (...) {
    shut_down();
    throw;
  }
  reporting_failures([&] {
    HandOutPlace place = choose_hand_out_place(context_->homePath);
    for (const std::string& note : place.notes) publish_log(note);
    context_->handedOut.use_folder(std::move(place.folder));
    // What an earlier run handed out and could not clean up: it was killed.
    context_->handedOut.take_over_leftovers();
  });
  signals_ = std::make_unique<TerminationSignals>([this](int number) {
    std::fprintf(stderr, "MorvaDrive: ending on signal %d (%s)\n", number, strsignal(number));
    endedBySignal_ = true;
    dialog_->closeWithoutAsking();
  });
  watch_the_desk();
}

void VeltApp::watch_the_desk() {
  sessionWatch_ = std::make_unique<SessionWatch>([this](const std::string& reason) {
    if (kept_end_bindings_on_leaving())
      dialog_->EndAllBindings(reason);
    else
      publish_log(fmt::format("Bindings kept although {}: ending them then is turned off", reason));
  });
  instanceService_ = std::make_unique<InstanceService>(
      [this] { return static_cast<uint>(dialog_->EndAllBindings("asked for by morvadrive --end-bindings")); });
}

std::filesystem::path VeltApp::folder_to_show(const std::optional<std::filesystem::path>& startFolder) {
  if (!startFolder) return context_->homePath;
  const std::string refusal = refusal_of_start_folder(*context_, *startFolder);
  if (refusal.empty()) return *startFolder;
  std::fprintf(stderr, "MorvaDrive: %s\n", refusal.c_str());
  publish_log("ERROR: " + refusal);
  // Over the window, once it shows; the window does not wait for it.
  auto* box = new QMessageBox(QMessageBox::Warning, ProductName, QString::fromStdString(refusal), QMessageBox::Ok,
                              dialog_.get());
  box->setAttribute(Qt::WA_DeleteOnClose);
  QTimer::singleShot(0, box, [box] { box->open(); });
  return context_->homePath;
}

VeltApp::~VeltApp() {
  return_handed_out_files();
  shut_down();
}

void VeltApp::return_handed_out_files() {
  reporting_failures([&] {
    context_->handedOut.return_all(
        *context_,
        [&](const std::filesystem::path& copy, const std::string& source) {
          // No one may be there to answer: the changed copy stays.
          return !endedBySignal_ && ask_to_save_back(dialog_.get(), context_->homePath, copy, source);
        },
        [&](const std::string& text) {
          QMessageBox::information(dialog_.get(), ProductName, QString::fromStdString(text));
        });
  });
}

void VeltApp::shut_down() {
  // Nothing from outside may reach the services as they stop.
  instanceService_.reset();
  sessionWatch_.reset();
  dialog_->bindingEndWatch().stop();
  set_main_window(nullptr);
  stop_services(*context_);
  // A worker may be waiting in a call to the window right now; it can only
  // finish while this thread handles events. So the workers are joined on
  // another thread while this one runs an event loop until they are. The
  // window must not reach the services meanwhile: its status line stops
  // reading them, and the user's input waits.
  dialog_->statusLine().stopRefreshing();
  QEventLoop loop;
  std::thread joiner([&] {
    context_.reset();
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  joiner.join();
}

void VeltApp::exec() { dialog_->exec(); }

}  // namespace morva
