// Drives the window into the state that the README's picture shows: on the
// home folder of $HOME, it binds the first keypic with a PIN typed into the
// binding dialog and encrypts the given files into the drive as a drop does.
// When the window shows them, it writes the window's X id into the ready
// file; it closes the window once the quit file exists.
//   window_scene READY_FILE QUIT_FILE FILE...

#include "bus/queue.h"
#include "ui/file_view.h"
#include "ui/home_folder.h"
#include "ui/keypic_view.h"
#include "ui/log_pane.h"
#include "ui/velt_app.h"
#include "ui/velt_dlg.h"

#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int Timeout = 300'000;

bool log_shows(morva::VeltDlg& dialog, const QString& text)
{
    return dialog.logPane().toPlainText().contains(text);
}

// Ends at once: the services' threads are still running.
[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "window_scene: %s\n", what);
    std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: window_scene READY_FILE QUIT_FILE FILE...\n");
        return 2;
    }
    QApplication application(argc, argv);
    morva::VeltApp velt(morva::home_folder());
    morva::VeltDlg& dialog = velt.dialog();
    dialog.show();

    if (!QTest::qWaitFor([&] { return dialog.keypicView().count() > 0; }, Timeout))
        fail("no keypic shown");
    QTimer::singleShot(0, [] {
        if (!QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }))
            fail("no binding dialog");
        QWidget* binding = QApplication::activeModalWidget();
        binding->findChild<QRadioButton*>("duration1")->click();
        auto* pin = binding->findChild<QLineEdit*>("pinEdit");
        QTest::keyClicks(pin, "482913");
        QTest::keyClick(pin, Qt::Key_Return);
    });
    dialog.ShowBindingDialog(dialog.keypicView().item(0)->text().toStdString());
    if (!QTest::qWaitFor([&] { return log_shows(dialog, "Creating binding"); }, Timeout))
        fail("no binding made");

    const int rowsBefore = dialog.fileView().model().rowCount();
    const std::string folder = std::filesystem::current_path().string();
    for (int file = 3; file < argc; ++file)
        rms::publish_group({rms::Event("EncryptUnknownSrc", argv[file]), rms::Event("EncryptUnknownDst", folder)});
    if (!QTest::qWaitFor([&] { return dialog.fileView().model().rowCount() == rowsBefore + argc - 3; }, Timeout))
        fail("the files did not arrive");
    QTest::qWait(1000);

    std::ofstream(argv[1]) << dialog.winId() << "\n";
    const std::filesystem::path quit = argv[2];
    if (!QTest::qWaitFor([&] { return std::filesystem::exists(quit); }, Timeout))
        fail("not told to quit");
    dialog.accept();
    return 0;
}
