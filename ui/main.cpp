// MorvaDrive: the drive's window.

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <cstdio>
#include <exception>

#include "ui/home_folder.h"
#include "ui/start_folder.h"
#include "ui/velt_app.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName("morvadrive");
  QApplication::setApplicationVersion(MORVA_VERSION);
  // Relative to the directory of the start, which the services leave.
  const auto startFolder = morva::start_folder_argument(QApplication::arguments());
  try {
    morva::VeltApp velt(morva::home_folder(), startFolder);
    velt.exec();
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "MorvaDrive cannot start: %s\n", error.what());
    QMessageBox::critical(nullptr, "MorvaDrive", QString("MorvaDrive cannot start:\n%1").arg(error.what()));
    return 1;
  }
}
