// MorvaDrive: the drive's window.

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <exception>
#include <string_view>

#include "engine/process_protection.h"
#include "ui/window/guarded_application.h"
#include "ui/window/home_folder.h"
#include "ui/window/instance_service.h"
#include "ui/window/product_name.h"
#include "ui/window/start_folder.h"
#include "ui/window/velt_app.h"

namespace {

// Help and version are text for a terminal, which may have no display: the
// application that prints them needs none.
void print_text_without_display(int argc, char** argv) {
  for (int index = 1; index < argc; ++index) {
    const std::string_view argument(argv[index]);
    if (argument == "--") return;
    if (argument == "-h" || argument == "-?" || argument == "--help" || argument == "--help-all" || argument == "-v" ||
        argument == "--version") {
      qputenv("QT_QPA_PLATFORM", "offscreen");
      return;
    }
  }
}

// `morvadrive --end-bindings` talks to the running windows and needs no
// window of its own, nor a display.
bool asks_to_end_bindings(int argc, char** argv) {
  for (int index = 1; index < argc; ++index)
    if (std::string_view(argv[index]) == "--end-bindings") return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    morva::protectProcessSecrets();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "MorvaDrive cannot keep secrets out of core files: %s\n", error.what());
    return 1;
  }
  if (asks_to_end_bindings(argc, argv)) {
    const QCoreApplication application(argc, argv);
    return morva::end_bindings_of_running_windows();
  }
  print_text_without_display(argc, argv);
  morva::GuardedApplication application(argc, argv);
  QApplication::setApplicationName("morvadrive");
  QApplication::setApplicationVersion(MORVA_VERSION);
  // Lets the desktop match the window to its menu entry and icon.
  QApplication::setDesktopFileName(MORVA_APP_ID);
  // Relative to the directory of the start, which the services leave.
  const auto startFolder = morva::start_folder_argument(QApplication::arguments());
  try {
    morva::VeltApp velt(morva::home_folder(), startFolder);
    velt.exec();
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "MorvaDrive cannot start: %s\n", error.what());
    QMessageBox::critical(nullptr, morva::ProductName, QString("MorvaDrive cannot start:\n%1").arg(error.what()));
    return 1;
  }
}
