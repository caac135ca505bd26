// Drives the window into the states that the README's pictures show: on the
// home folder of $HOME, it binds the first keypic with a PIN typed into the
// binding dialog and encrypts the given files and folders into the drive as a
// drop does; the window is photographed once their rows are shown while a
// dropped folder's files are still being encrypted, so that the status line
// shows the work under way. Then it opens the Entropy Explorer on that keypic and harvests with the
// same PIN. For each picture it writes the X id of the window to photograph
// into SCENE_DIR ("window.id", "explorer.id") and goes on once the matching
// ".done" file exists there.
//   window_scene SCENE_DIR FILE...

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "services/service_context.h"
#include "ui/dialogs/velt_ee_dlg.h"
#include "ui/views/file_view.h"
#include "ui/views/file_view_model.h"
#include "ui/views/keypic_view.h"
#include "ui/window/home_folder.h"
#include "ui/window/log_pane.h"
#include "ui/window/velt_app.h"
#include "ui/window/velt_dlg.h"

namespace {

constexpr int Timeout = 300'000;
constexpr const char* Pin = "482913";

bool log_shows(morva::VeltDlg& dialog, const QString& text) { return dialog.logPane().toPlainText().contains(text); }

// Ends at once: the services' threads are still running.
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "window_scene: %s\n", what);
  std::_Exit(1);
}

// Hands the window's X id to the photographer and waits until it is done.
void photograph(const std::filesystem::path& sceneFolder, const std::string& name, const QWidget& window) {
  std::ofstream(sceneFolder / (name + ".id")) << window.winId() << "\n";
  if (!QTest::qWaitFor([&] { return std::filesystem::exists(sceneFolder / (name + ".done")); }, Timeout))
    fail("not photographed");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: window_scene SCENE_DIR FILE...\n");
    return 2;
  }
  const std::filesystem::path sceneFolder = argv[1];
  QApplication application(argc, argv);
  morva::VeltApp velt(morva::home_folder());
  morva::VeltDlg& dialog = velt.dialog();
  dialog.show();

  if (!QTest::qWaitFor([&] { return dialog.keypicView().count() > 0; }, Timeout)) fail("no keypic shown");
  QTimer::singleShot(0, [] {
    if (!QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; })) fail("no binding dialog");
    QWidget* binding = QApplication::activeModalWidget();
    binding->findChild<QRadioButton*>("duration1")->click();
    auto* pin = binding->findChild<QLineEdit*>("pinEdit");
    QTest::keyClicks(pin, Pin);
    // A folder without encrypted files asks for the PIN twice.
    if (auto* confirm = binding->findChild<QLineEdit*>("pinConfirmEdit")) QTest::keyClicks(confirm, Pin);
    QTest::keyClick(pin, Qt::Key_Return);
  });
  const std::string keypic = dialog.keypicView().item(0)->text().toStdString();
  dialog.ShowBindingDialog(keypic);
  if (!QTest::qWaitFor([&] { return log_shows(dialog, "Creating binding"); }, Timeout)) fail("no binding made");

  const int rowsBefore = dialog.fileView().model().rowCount();
  velt.context().dropHandOff.hand_off(morva::DropKind::Encrypt,
                                      std::vector<std::filesystem::path>(argv + 2, argv + argc),
                                      std::filesystem::current_path().string());
  if (!QTest::qWaitFor([&] { return dialog.fileView().model().rowCount() == rowsBefore + argc - 2; }, Timeout))
    fail("the files did not arrive");
  QTest::qWait(1000);
  if (velt.context().progress.total().waiting() == 0) fail("the drop was over before the picture");

  photograph(sceneFolder, "window", dialog);

  QTimer::singleShot(0, [&] {
    if (!QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; })) fail("no Entropy Explorer");
    auto* explorer = dynamic_cast<morva::VeltEEDlg*>(QApplication::activeModalWidget());
    if (!explorer) fail("no Entropy Explorer");
    auto* pin = explorer->findChild<QLineEdit*>("pinEdit");
    pin->clear();
    QTest::keyClicks(pin, Pin);
    explorer->findChild<QPushButton*>("harvestButton")->click();
    if (!explorer->findChild<QPlainTextEdit*>("outputPane")->toPlainText().contains("Our selected key"))
      fail("no harvest report");
    QTest::qWait(500);
    photograph(sceneFolder, "explorer", *explorer);
    explorer->accept();
  });
  dialog.ShowEntropyExplorer(keypic);
  // Not closed through OK: with the binding valid, that would ask first.
  return 0;
}
