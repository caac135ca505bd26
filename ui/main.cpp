// MorvaDrive: the drive's window.

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <cstdio>
#include <exception>

#include "ui/home_folder.h"
#include "ui/velt_app.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  try {
    morva::VeltApp velt(morva::home_folder());
    velt.exec();
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "MorvaDrive cannot start: %s\n", error.what());
    QMessageBox::critical(nullptr, "MorvaDrive", QString("MorvaDrive cannot start:\n%1").arg(error.what()));
    return 1;
  }
}
