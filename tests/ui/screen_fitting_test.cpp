#include <gtest/gtest.h>

#include <QPushButton>
#include <QScreen>
#include <array>
#include <memory>
#include <vector>

#include "ui/dialogs/about_dlg.h"
#include "ui/dialogs/velt_bind_dlg.h"
#include "ui/dialogs/velt_ee_dlg.h"
#include "ui/dialogs/velt_properties_dlg.h"
#include "ui/window/work_status_line.h"
#include "ui_fixture.h"

namespace morva::test {
namespace {

// Several pixels for every point, as on a high-density screen: the test
// screen of 1920x1200 pixels is 960x600 points at twice the pixels and
// 640x400 at three times, smaller than the window's and the dialogs' sizes
// in dialog units at their 8-point text.
template <int Percent>
struct ScaleFactor {
  ScaleFactor() { qputenv("QT_SCALE_FACTOR", QByteArray::number(Percent / 100.0)); }
  ~ScaleFactor() { qunsetenv("QT_SCALE_FACTOR"); }
};

template <int Percent>
class ScaledScreen : private ScaleFactor<Percent>, public UiTest {
 protected:
  // The window shows whole inside the screen's available area, every pane
  // and button inside the window.
  void expect_whole_window_on_screen() {
    expect_on_screen(dialog());
    const auto buttons = dialog().findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(buttons.size(), 2);
    const std::array<QWidget*, 6> panes{&dialog().folderTree(), &dialog().fileView(), &dialog().logPane(),
                                        &dialog().statusLine(), buttons[0],           buttons[1]};
    for (QWidget* pane : panes) EXPECT_TRUE(shown_inside(*pane, dialog())) << pane->metaObject()->className();
  }

  static void expect_on_screen(QWidget& window) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect area = window.screen()->availableGeometry();
    const QRect frame = window.frameGeometry();
    EXPECT_TRUE(area.contains(frame)) << window.metaObject()->className() << " at " << frame.x() << "," << frame.y()
                                      << " sized " << frame.width() << "x" << frame.height();
  }
};

using HighDensityScreen = ScaledScreen<200>;
using SmallHighDensityScreen = ScaledScreen<300>;

TEST_F(HighDensityScreen, TheFirstWindowAndAWindowKeptFromALargerPlaceFitTheScreen) {
  start();
  ASSERT_EQ(dialog().screen()->availableGeometry(), QRect(0, 0, 960, 600));
  expect_whole_window_on_screen();

  // Kept partly off the screen, as when the last run had a larger one.
  dialog().move(700, 450);
  dialog().close();
  app_.reset();
  start();
  expect_whole_window_on_screen();
}

TEST_F(SmallHighDensityScreen, EveryDialogFitsTheScreen) {
  std::filesystem::create_directories(home() / ".keypics");
  writeFile(home() / "notes.txt", "notes");
  start_and_open_home(1);
  const std::string keypic = "k.ppm";
  std::vector<std::unique_ptr<QDialog>> dialogs;
  dialogs.push_back(std::make_unique<CAboutDlg>(&dialog()));
  dialogs.push_back(std::make_unique<VeltPropertiesDlg>(&dialog(), "notes.txt", PropertiesKind::FileView));
  dialogs.push_back(std::make_unique<veltBindDlg>(&dialog(), context(), dialog().keypicView(), keypic));
  dialogs.push_back(std::make_unique<VeltEEDlg>(&dialog(), context(), dialog().keypicView(), keypic));
  for (const auto& shown : dialogs) {
    expect_on_screen(*shown);
    shown->hide();
  }
}

}  // namespace
}  // namespace morva::test
