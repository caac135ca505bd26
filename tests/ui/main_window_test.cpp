#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "ui/dialogs/dialog_units.h"
#include "ui/menus/context_menus.h"
#include "ui_fixture.h"

namespace morva::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using Texts = std::vector<std::string>;

TEST_F(UiTest, StartsOnTheHomeFolderWithAQuietLog) {
  start();
  EXPECT_EQ(dialog().windowTitle(), "MORVA\u2122 Drive: [.]");
  EXPECT_EQ(QCoreApplication::organizationName(), "MORVA IoT");
  // Drawn in every size from 16 to 256, not scaled from one.
  const QList<QSize> iconSizes = dialog().windowIcon().availableSizes();
  EXPECT_TRUE(iconSizes.contains(QSize(16, 16)) && iconSizes.contains(QSize(256, 256))) << iconSizes.size();
  EXPECT_EQ(dialog().fileView().mode(), FileView::IconMode);
  EXPECT_TRUE(fs::is_directory(home() / ".keypics"));
  EXPECT_EQ(fs::current_path(), fs::canonical(home()));
  EXPECT_FALSE(context().verboseLogging);

  ASSERT_TRUE(wait_for_log("Opening " + fs::canonical(home()).string()));
  EXPECT_EQ(log_text().find("From std::numpunct"), std::string::npos) << log_text();
  EXPECT_EQ(log_text().find("AutoLOG"), std::string::npos) << log_text();
  ASSERT_TRUE(wait_until([&] { return dialog().folderTree().topLevelItemCount() == 1; }));
  EXPECT_EQ(dialog().folderTree().topLevelItem(0)->text(0), "MorvaDrive");
}

TEST_F(UiTest, VerboseLoggingIsKeptBetweenRunsAndShowsTheStartUpDiagnostics) {
  start();
  dialog().OnMenuCommand(MenuPlace::FileArea, file_area::VerboseLogging);
  EXPECT_TRUE(context().verboseLogging);
  app_.reset();

  start();
  EXPECT_TRUE(context().verboseLogging);
  const std::string opening = "Opening " + fs::canonical(home()).string();
  ASSERT_TRUE(wait_for_log(opening));
  const std::string log = log_text();
  const std::size_t locale = log.find("From std::numpunct for locale=en_US.UTF-8: thousands_sep=','");
  ASSERT_NE(locale, std::string::npos) << log;
  EXPECT_LT(locale, log.find("AutoLOG: tag=FolderOpen"));
  EXPECT_LT(locale, log.find(opening));

  dialog().OnMenuCommand(MenuPlace::FileArea, file_area::VerboseLogging);
  app_.reset();
  start();
  EXPECT_FALSE(context().verboseLogging);
}

// A home folder of three files and a drive folder with known sizes and
// times, opened at start-up.
class FilledHome : public UiTest {
 protected:
  void SetUp() override {
    make_drive_folder("gamma");
    write("alpha.txt", 1000, sys_days{2023y / 6 / 15} + 20h + 4min + 5s);
    write("Beta.txt", 999, sys_days{2023y / 6 / 15} + 17h + 30min);
    write("Delta.txt", 1234567, sys_days{1999y / 12 / 31} + 12h);
    fs::last_write_time(home() / "gamma", file_clock::from_sys(sys_seconds(sys_days{2000y / 1 / 1})));
    start_and_open_home(4);
  }

  void write(const std::string& name, std::size_t size, sys_seconds time) {
    writeFile(home() / name, std::string(size, 'x'));
    fs::last_write_time(home() / name, file_clock::from_sys(time));
  }

  bool names_become(const Texts& names) {
    return wait_until([&] { return column_texts(NameColumn) == names; });
  }
};

TEST_F(FilledHome, FolderOpenFillsTheFileViewSortedByName) {
  // Names in the locale's order, not byte order.
  ASSERT_TRUE(names_become({"alpha.txt", "Beta.txt", "Delta.txt", "gamma"}));
  EXPECT_EQ(column_texts(DateColumn),
            (Texts{"06/15/23 03:04:05 PM", "06/15/23 12:30:00 PM", "12/31/99 07:00:00 AM", "12/31/99 07:00:00 PM"}));
  EXPECT_EQ(column_texts(TypeColumn),
            (Texts{"plain text document", "plain text document", "plain text document", "File folder"}));
  EXPECT_EQ(column_texts(SizeColumn), (Texts{"1,000", "999", "1,234,567", ""}));
  EXPECT_FALSE(qvariant_cast<QIcon>(file_model().index(0, NameColumn).data(Qt::DecorationRole)).isNull());

  // The drive folder has its tree item under the root; ".keypics" has none.
  const QTreeWidgetItem* root = dialog().folderTree().topLevelItem(0);
  ASSERT_EQ(root->childCount(), 1);
  EXPECT_EQ(root->child(0)->text(0), "gamma");
}

// A link to nothing has no time or size; it is listed all the same, and so
// is everything after it.
TEST_F(UiTest, AnEntryThatCannotBeReadIsListedWithoutTimeAndSize) {
  fs::create_directories(home() / ".keypics");
  fs::create_symlink(home() / "nowhere", home() / "a-dangling-link");
  writeFile(home() / "b.txt", "12345");
  start_and_open_home(2);
  const Texts names = column_texts(NameColumn);
  const auto link = static_cast<std::size_t>(std::find(names.begin(), names.end(), "a-dangling-link") - names.begin());
  ASSERT_LT(link, names.size());
  EXPECT_EQ(column_texts(SizeColumn)[link], "");
  EXPECT_EQ(column_texts(DateColumn)[link], "");
  EXPECT_EQ(column_texts(SizeColumn)[1 - link], "5");
}

TEST_F(FilledHome, ColumnClicksFlipTheSortColumnOrKeepAColumnsLastDirection) {
  ASSERT_TRUE(names_become({"alpha.txt", "Beta.txt", "Delta.txt", "gamma"}));
  const struct {
    std::int32_t column;
    Texts names;
  } clicks[] = {
      // Date modified, first ascending, then descending.
      {DateColumn, {"Delta.txt", "gamma", "Beta.txt", "alpha.txt"}},
      {DateColumn, {"alpha.txt", "Beta.txt", "gamma", "Delta.txt"}},
      // Size keeps its own direction, ascending; the folder counts as 0.
      {SizeColumn, {"gamma", "Beta.txt", "alpha.txt", "Delta.txt"}},
      // Name had ascending last: a click flips it only when it is current.
      {NameColumn, {"alpha.txt", "Beta.txt", "Delta.txt", "gamma"}},
      {NameColumn, {"gamma", "Delta.txt", "Beta.txt", "alpha.txt"}},
      // Date comes back descending, as it was left.
      {DateColumn, {"alpha.txt", "Beta.txt", "gamma", "Delta.txt"}},
      {TypeColumn, {"gamma", "alpha.txt", "Beta.txt", "Delta.txt"}},
  };
  for (const auto& click : clicks) {
    dialog().OnLvnColumnclickFileView(click.column);
    EXPECT_EQ(column_texts(NameColumn), click.names) << "after a click on column " << click.column;
  }
  EXPECT_EQ(dialog().GetSortState().column, TypeColumn);
  EXPECT_FALSE(dialog().GetSortState().descending);
}

TEST_F(FilledHome, TheSortStaysAcrossFolderOpensAndTheViewModes) {
  ASSERT_TRUE(names_become({"alpha.txt", "Beta.txt", "Delta.txt", "gamma"}));
  dialog().OnLvnColumnclickFileView(NameColumn);
  dialog().OpenItem("gamma");
  ASSERT_TRUE(wait_until([&] { return file_rows() == 0; }));
  dialog().OpenItem("..");
  ASSERT_TRUE(names_become({"gamma", "Delta.txt", "Beta.txt", "alpha.txt"}));
  for (const std::int32_t mode : {FileView::ListMode, FileView::DetailsMode, FileView::IconMode}) {
    dialog().SetViewMode(mode);
    EXPECT_EQ(dialog().fileView().mode(), mode);
    EXPECT_EQ(dialog().fileView().currentView()->model()->rowCount(), 4);
  }
}

TEST_F(FilledHome, SelectingATreeItemOpensItsFolder) {
  BusRecorder recorder;
  QTreeWidget& tree = dialog().folderTree();
  tree.setCurrentItem(tree.topLevelItem(0)->child(0));
  EXPECT_EQ(dialog().windowTitle(), "MORVA\u2122 Drive: [gamma]");
  ASSERT_TRUE(wait_for_log("OPENing gamma"));
  ASSERT_TRUE(wait_until([&] { return file_rows() == 0; }));
  EXPECT_EQ(fs::current_path(), fs::canonical(home() / "gamma"));

  // The root opens the home folder, with nothing between the brackets.
  tree.setCurrentItem(tree.topLevelItem(0));
  EXPECT_EQ(dialog().windowTitle(), "MORVA\u2122 Drive: []");
  ASSERT_TRUE(wait_until([&] { return file_rows() == 4; }));

  std::vector<std::string> opened;
  for (const BusEvent& event : recorder.take("FolderOpen")) opened.push_back(std::get<std::string>(event.value));
  EXPECT_EQ(opened, (Texts{(home() / "gamma").string(), home().string()}));
}

TEST_F(UiTest, ControlsSitAtTheirDialogUnitPlacesWhateverTheWindowSize) {
  start();
  const DialogUnits units(dialog().font());
  const QRect tree = units.rect(7, 7, 112, 328);
  const QRect keypics = units.rect(127, 7, 626, 120);
  const QRect files = units.rect(127, 135, 626, 200);
  const QRect log = units.rect(7, 343, 746, 80);
  EXPECT_EQ(dialog().size(), QSize(units.x(760), units.y(451)));
  for (const QSize size : {QSize(units.x(760), units.y(451)), QSize(400, 300), QSize(2000, 1500)}) {
    dialog().resize(size);
    EXPECT_EQ(dialog().folderTree().geometry(), tree);
    EXPECT_EQ(dialog().keypicView().geometry(), keypics);
    EXPECT_EQ(dialog().fileView().geometry(), files);
    EXPECT_EQ(dialog().logPane().geometry(), log);
  }
  const auto buttons = dialog().findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
  ASSERT_EQ(buttons.size(), 2);
  EXPECT_EQ(buttons[0]->text(), "OK");
  EXPECT_TRUE(buttons[0]->isDefault());
  EXPECT_EQ(buttons[0]->geometry(), units.rect(648, 430, 50, 14));
  EXPECT_EQ(buttons[1]->text(), "Cancel");
  EXPECT_EQ(buttons[1]->geometry(), units.rect(703, 430, 50, 14));
}

TEST_F(UiTest, EnterEscapeAndTheCloseBoxEndTheWindow) {
  start_and_open_home();
  const struct {
    const char* how;
    std::function<void(QWidget*)> end;
    int result;
  } endings[] = {
      {"Enter", [](QWidget* window) { QTest::keyClick(window, Qt::Key_Return); }, QDialog::Accepted},
      {"Escape", [](QWidget* window) { QTest::keyClick(window, Qt::Key_Escape); }, QDialog::Rejected},
      {"close box", [](QWidget* window) { window->close(); }, QDialog::Rejected},
  };
  for (const auto& ending : endings) {
    dialog().setResult(-1);
    when_modal(ending.end);
    app_->exec();
    EXPECT_EQ(dialog().result(), ending.result) << ending.how;
    EXPECT_FALSE(dialog().isVisible()) << ending.how;
  }
}

TEST_F(UiTest, F1ShowsTheAboutBox) {
  start();
  dialog().show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog()));
  QString title;
  QStringList texts;
  when_modal([&](QWidget* about) {
    title = about->windowTitle();
    for (const QLabel* label : about->findChildren<QLabel*>()) texts.append(label->text());
    QTest::keyClick(about, Qt::Key_Return);
  });
  QTest::keyClick(&dialog(), Qt::Key_F1);
  ASSERT_TRUE(wait_until([&] { return !title.isEmpty(); }));
  EXPECT_EQ(title, "About velt");
  EXPECT_TRUE(texts.contains("velt, Version 1.0"));
  EXPECT_TRUE(dialog().isVisible());
}

}  // namespace
}  // namespace morva::test
