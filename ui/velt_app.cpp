#include "ui/velt_app.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <clocale>
#include <thread>

#include "services/main_window.h"
#include "services/service_context.h"
#include "ui/desktop_icons.h"
#include "ui/main_window_bridge.h"
#include "ui/velt_dlg.h"

namespace morva {

VeltApp::VeltApp(const std::filesystem::path& homeFolder) {
  // Qt hands the user's locale to the C library; numbers that the program
  // writes and reads keep the C form.
  std::setlocale(LC_NUMERIC, "C");
  use_desktop_icon_theme();
  QCoreApplication::setOrganizationName("MORVA IoT");

  context_ = std::make_unique<ServiceContext>();
  dialog_ = std::make_unique<VeltDlg>(*context_);
  // The window is in place before the workers start, so that what start-up
  // itself logs (unfinished files removed) reaches the log pane.
  set_main_window(std::make_shared<MainWindowBridge>(dialog_.get()));
  try {
    start_services(*context_, homeFolder.string());
    dialog_->OnInitDialog();
  } catch (...) {
    shut_down();
    throw;
  }
}

VeltApp::~VeltApp() { shut_down(); }

void VeltApp::shut_down() {
  set_main_window(nullptr);
  stop_services(*context_);
  // A worker may be waiting in a call to the window right now; it can only
  // finish while this thread handles events. So the workers are joined on
  // another thread while this one runs an event loop until they are.
  QEventLoop loop;
  std::thread joiner([&] {
    context_.reset();
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  joiner.join();
}

void VeltApp::exec() { dialog_->exec(); }

}  // namespace morva
