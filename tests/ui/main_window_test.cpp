/*
 * Drives the main window through the UiTest fixture: start-up state and logging, the file view's
 * listing and sorting, and the folder tree kept in step with opened folders. It also covers pane
 * layout across resizes and restarts, closing with and without a question, and the help windows.
 * Each test first calls start or start_and_open_home, then acts through the dialog and waits with
 * wait_until or wait_for_log for work that finishes later. app_.reset() ends a run, so the next
 * start shows only what was kept. FilledHome writes files of known sizes and times before opening
 * home.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "services/bindings.h"
#include "services/utc_text.h"
#include "ui/dialogs/dialog_units.h"
#include "ui/menus/context_menus.h"
#include "ui/window/closing_question.h"
#include "ui/window/work_status_line.h"
#include "ui_fixture.h"

namespace morva::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using Texts = std::vector<std::string>;

TEST_F(UiTest, StartsOnTheHomeFolderWithAQuietLog) {
  start();
  // At start the bracketed part is "."; when the tree's root item opens home later, the brackets
  // are empty.
  EXPECT_EQ(dialog().windowTitle(), "MORVA\u2122 Drive: [.]");
  EXPECT_EQ(QCoreApplication::organizationName(), "MORVA IoT");
  // Drawn in every size from 16 to 256, not scaled from one.
  const QList<QSize> iconSizes = dialog().windowIcon().availableSizes();
  EXPECT_TRUE(iconSizes.contains(QSize(16, 16)) && iconSizes.contains(QSize(256, 256))) << iconSizes.size();
  EXPECT_EQ(dialog().fileView().mode(), FileView::IconMode);
  EXPECT_TRUE(fs::is_directory(home() / ".keypics"));
  // Opening home also makes it the process's working directory; canonical resolves links in the
  // temporary path so the two paths compare equal.
  EXPECT_EQ(fs::current_path(), fs::canonical(home()));
  EXPECT_FALSE(context().verboseLogging);

  ASSERT_TRUE(wait_for_log("Opening " + fs::canonical(home()).string()));
  // With verbose logging off, neither the locale diagnostics nor the AutoLOG lines reach the log.
  EXPECT_EQ(log_text().find("From std::numpunct"), std::string::npos) << log_text();
  EXPECT_EQ(log_text().find("AutoLOG"), std::string::npos) << log_text();
  ASSERT_TRUE(wait_until([&] { return dialog().folderTree().topLevelItemCount() == 1; }));
  EXPECT_EQ(dialog().folderTree().topLevelItem(0)->text(0), "MorvaDrive");
}

TEST_F(UiTest, VerboseLoggingIsKeptBetweenRunsAndShowsTheStartUpDiagnostics) {
  start();
  // The toggle is stored as a setting, and app_.reset() ends the run so that the next start must
  // read it back.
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
  // The locale line comes before both the folder-open tag and the "Opening" line, so the
  // diagnostics are written at start-up, before any folder opens.
  EXPECT_LT(locale, log.find("AutoLOG: tag=FolderOpen"));
  EXPECT_LT(locale, log.find(opening));

  // A second toggle turns logging off, and that choice also survives a restart.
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
    // The expected date texts sit five hours behind these times, so 20:04:05 on June 15 is listed
    // as 03:04:05 PM on the same day.
    write("alpha.txt", 1000, sys_days{2023y / 6 / 15} + 20h + 4min + 5s);
    write("Beta.txt", 999, sys_days{2023y / 6 / 15} + 17h + 30min);
    write("Delta.txt", 1234567, sys_days{1999y / 12 / 31} + 12h);
    // gamma's time is set after the folder is made, so its listed date is fixed at 12/31/99
    // 07:00:00 PM.
    fs::last_write_time(home() / "gamma", file_clock::from_sys(sys_seconds(sys_days{2000y / 1 / 1})));
    start_and_open_home(4);
  }

  void write(const std::string& name, std::size_t size, sys_seconds time) {
    // The content is size copies of 'x', so the file's size in bytes equals size.
    writeFile(home() / name, std::string(size, 'x'));
    fs::last_write_time(home() / name, file_clock::from_sys(time));
  }

  bool names_become(const Texts& names) {
    // Polls, because the view fills after the folder is opened and not during the call that opens
    // it.
    return wait_until([&] { return column_texts(NameColumn) == names; });
  }
};

TEST_F(FilledHome, FolderOpenFillsTheFileViewSortedByName) {
  // Names in the locale's order, not byte order.
  ASSERT_TRUE(names_become({"alpha.txt", "Beta.txt", "Delta.txt", "gamma"}));
  EXPECT_EQ(column_texts(DateColumn),
            (Texts{"06/15/23 03:04:05 PM", "06/15/23 12:30:00 PM", "12/31/99 07:00:00 AM", "12/31/99 07:00:00 PM"}));
  EXPECT_EQ(column_texts(TypeColumn),
            (Texts{type_name("text/plain"), type_name("text/plain"), type_name("text/plain"), "File folder"}));
  // The folder has an empty size cell, while each file shows its byte count with commas.
  EXPECT_EQ(column_texts(SizeColumn), (Texts{"1,000", "999", "1,234,567", ""}));
  // The first row carries an icon in its name cell.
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
  // The link is found by name because its place in the sort is not asserted; with only two rows, 1
  // - link is the row of b.txt.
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
  // Each expected order depends on the clicks before it, because every column keeps its own last
  // direction.
  for (const auto& click : clicks) {
    dialog().OnLvnColumnclickFileView(click.column);
    EXPECT_EQ(column_texts(NameColumn), click.names) << "after a click on column " << click.column;
  }
  // The last click made Type the sort column, ascending because it had been clicked only once.
  EXPECT_EQ(dialog().GetSortState().column, TypeColumn);
  EXPECT_FALSE(dialog().GetSortState().descending);
}

TEST_F(FilledHome, TheSortStaysAcrossFolderOpensAndTheViewModes) {
  ASSERT_TRUE(names_become({"alpha.txt", "Beta.txt", "Delta.txt", "gamma"}));
  // Name is already the current column, ascending, so this click makes it descending; the check
  // after coming back from gamma shows the direction outlasts a folder open.
  dialog().OnLvnColumnclickFileView(NameColumn);
  dialog().OpenItem("gamma");
  // gamma holds no entries, so zero rows shows that its listing has replaced home's.
  ASSERT_TRUE(wait_until([&] { return file_rows() == 0; }));
  dialog().OpenItem("..");
  ASSERT_TRUE(names_become({"gamma", "Delta.txt", "Beta.txt", "alpha.txt"}));
  // The view shown in each mode lists the same four rows.
  for (const std::int32_t mode : {FileView::ListMode, FileView::DetailsMode, FileView::IconMode}) {
    dialog().SetViewMode(mode);
    EXPECT_EQ(dialog().fileView().mode(), mode);
    EXPECT_EQ(dialog().fileView().currentView()->model()->rowCount(), 4);
  }
}

TEST_F(FilledHome, SelectingATreeItemOpensItsFolder) {
  BusRecorder recorder;
  QTreeWidget& tree = dialog().folderTree();
  // Selecting the child item is enough to open gamma; nothing is called on the dialog.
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
  // The recorder holds the FolderOpen events published since it was made, each with the opened
  // path, in order.
  for (const BusEvent& event : recorder.take("FolderOpen")) opened.push_back(std::get<std::string>(event.value));
  EXPECT_EQ(opened, (Texts{(home() / "gamma").string(), home().string()}));
}

TEST_F(FilledHome, TheTreeShowsTheFolderOpenedFromTheFileViewSoThatAClickOnTheOldOneOpensIt) {
  BusRecorder recorder;
  QTreeWidget& tree = dialog().folderTree();
  QTreeWidgetItem* root = tree.topLevelItem(0);
  EXPECT_EQ(tree.currentItem(), root);
  dialog().OpenItem("gamma");
  // Opening from the file view moves the tree's current item to gamma's item.
  ASSERT_TRUE(wait_until([&] { return tree.currentItem() == root->child(0) && file_rows() == 0; }));
  EXPECT_TRUE(root->child(0)->isSelected());
  // Showing it opened nothing more.
  EXPECT_EQ(recorder.take("FolderOpen").size(), 1u);

  // Because the tree followed to gamma, setting the root here is a real change and opens home. Had
  // the tree stayed on the root, this would open nothing.
  tree.setCurrentItem(root);
  EXPECT_EQ(dialog().windowTitle(), "MORVA\u2122 Drive: []");
  ASSERT_TRUE(wait_until([&] { return file_rows() == 4; }));
}

TEST_F(UiTest, ThePanesFollowTheWindowSizeAndTheWindowKeepsItsLayout) {
  start();
  const DialogUnits units(dialog().font());
  // The starting size is 760 by 451 dialog units, converted through the font's metrics, so it
  // scales with the font.
  EXPECT_EQ(dialog().size(), QSize(units.x(760), units.y(451)));
  dialog().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog()));
  const auto buttons = dialog().findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
  ASSERT_EQ(buttons.size(), 2);
  EXPECT_EQ(buttons[0]->text(), "OK");
  EXPECT_EQ(buttons[1]->text(), "Cancel");
  const int treeWidth = dialog().folderTree().width();
  const int logHeight = dialog().logPane().height();
  int fileViewWidth = 0;
  // The sizes grow from one to the next, the middle one being the starting size; fileViewWidth
  // starts at 0, so the first pass only needs a positive width.
  for (const QSize size : {QSize(640, 420), QSize(units.x(760), units.y(451)), QSize(1800, 1100)}) {
    dialog().resize(size);
    QCoreApplication::processEvents();
    const std::array<QWidget*, 7> panes{&dialog().folderTree(),
                                        &dialog().keypicView(),
                                        &dialog().fileView(),
                                        &dialog().logPane(),
                                        &dialog().statusLine(),
                                        buttons[0],
                                        buttons[1]};
    for (QWidget* pane : panes)
      EXPECT_TRUE(shown_inside(*pane, dialog())) << pane->metaObject()->className() << " at " << size.width();
    // The file view takes what the window gains; the tree and the log keep
    // their size.
    EXPECT_GT(dialog().fileView().width(), fileViewWidth);
    fileViewWidth = dialog().fileView().width();
    EXPECT_EQ(dialog().folderTree().width(), treeWidth);
    EXPECT_EQ(dialog().logPane().height(), logHeight);
  }

  // Moved and resized, closed: the next run starts so.
  auto* treeSplitter = dialog().findChild<QSplitter*>("treeSplitter");
  ASSERT_NE(treeSplitter, nullptr);
  // Only the first part of the splitter is set, to 300; the second keeps its current size.
  treeSplitter->setSizes({300, treeSplitter->sizes()[1]});
  dialog().resize(1000, 700);
  QCoreApplication::processEvents();
  const QList<int> treeSizes = treeSplitter->sizes();
  dialog().close();
  EXPECT_FALSE(dialog().isVisible());
  app_.reset();
  start();
  // The window size and the splitter sizes in place at close are what the next start shows.
  EXPECT_EQ(dialog().size(), QSize(1000, 700));
  dialog().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog()));
  EXPECT_EQ(dialog().findChild<QSplitter*>("treeSplitter")->sizes(), treeSizes);
}

// Answers the message box that is about to show with the button, once it
// shows, and records its text.
std::shared_ptr<std::string> answer_box(QMessageBox::StandardButton button) {
  // A shared_ptr is used because the text is filled in when the box shows, after answer_box has
  // returned; the lambda holds its own reference to it.
  auto text = std::make_shared<std::string>();
  when_modal([text, button](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    *text = box->text().toStdString();
    // Clicking the button ends the box's modal loop with that answer.
    box->button(button)->click();
  });
  return text;
}

QPushButton& window_button(const VeltDlg& window, const QString& text) {
  for (QPushButton* button : window.findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
    if (button->text() == text) return *button;
  // Throws rather than returning a reference to nothing when no direct child has the text.
  throw std::logic_error("no such button");
}

// The ways of closing the window, each with what it ends with.
const struct {
  const char* how;
  std::function<void(VeltDlg&)> close;
  int result;
} closings[] = {
    {"OK", [](VeltDlg& window) { window_button(window, "OK").click(); }, QDialog::Accepted},
    {"Cancel", [](VeltDlg& window) { window_button(window, "Cancel").click(); }, QDialog::Rejected},
    {"close box", [](VeltDlg& window) { window.close(); }, QDialog::Rejected},
};

// With no binding and no queued work, every way of closing ends the window without a question.
TEST_F(UiTest, OkCancelAndTheCloseBoxCloseAtOnceWhileNothingWouldEnd) {
  start_and_open_home();
  for (const auto& closing : closings) {
    // The result is reset to -1 first, so a result left from the previous closing cannot make the
    // check pass.
    dialog().setResult(-1);
    when_modal([&closing](QWidget* window) { closing.close(*static_cast<VeltDlg*>(window)); });
    // exec runs the event loop while the window is modal; the when_modal callback then closes it
    // in the chosen way.
    app_->exec();
    EXPECT_EQ(dialog().result(), closing.result) << closing.how;
    EXPECT_FALSE(dialog().isVisible()) << closing.how;
  }
}

TEST_F(UiTest, ClosingAsksFirstWhileABindingIsValidOrFilesWait) {
  start_and_open_home();
  dialog().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog()));
  {
    std::lock_guard lock(context().bindingsLock);
    // Ticks are 10,000,000 to the second, so the binding stays valid for 600 more seconds.
    context().bindings[home().string()] =
        Binding{ticks_since_1970(context().clock()) + 600LL * 10'000'000, {}, "k.ppm"};
  }
  // One queued copy is what yields "1 file is not finished" in the question.
  context().progress.queue_file(WorkKind::Copy, 10);
  for (const auto& closing : closings) {
    // Answering Cancel keeps the window open, whichever way the close was asked.
    const auto question = answer_box(QMessageBox::Cancel);
    closing.close(dialog());
    EXPECT_TRUE(dialog().isVisible()) << closing.how;
    EXPECT_NE(question->find("1 file is not finished"), std::string::npos) << *question;
    EXPECT_NE(question->find("binding ends"), std::string::npos) << *question;
  }
  // Answering Close lets the window close despite the live binding and the queued file.
  answer_box(QMessageBox::Close);
  dialog().close();
  EXPECT_FALSE(dialog().isVisible());
}

TEST(ClosingQuestion, NamesWhatClosingWouldEnd) {
  const struct {
    ClosingLosses losses;
    std::vector<std::string> mentions;
  } cases[] = {
      {{0, true}, {"binding ends"}},
      {{1, false}, {"1 file is not finished"}},
      {{12345, true}, {"12,345 files are not finished", "binding ends"}},
  };
  for (const auto& c : cases) {
    // closing_question gives a question only when something would end, as the nullopt for {0,
    // false} below shows. The count is grouped and takes the plural form, as in 12,345 files.
    const std::optional<std::string> question = closing_question(c.losses);
    ASSERT_TRUE(question.has_value());
    EXPECT_TRUE(question->starts_with("Close MorvaDrive?")) << *question;
    for (const std::string& mention : c.mentions) EXPECT_NE(question->find(mention), std::string::npos) << *question;
  }
  EXPECT_EQ(closing_question({0, false}), std::nullopt);
}

TEST_F(UiTest, F1ShowsTheFirstStepsAndTheHelpMenuTheAboutBox) {
  start();
  dialog().show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog()));
  // The title of each window that shows, and the texts of its labels.
  const auto next_window = [](QString& title, QStringList& texts) {
    // Arms a handler for the next modal window: it records the title and label texts, then
    // dismisses the window with Escape.
    when_modal([&title, &texts](QWidget* window) {
      title = window->windowTitle();
      for (const QLabel* label : window->findChildren<QLabel*>()) texts.append(label->text());
      QTest::keyClick(window, Qt::Key_Escape);
    });
  };
  QString title;
  QStringList texts;
  next_window(title, texts);
  QTest::keyClick(&dialog(), Qt::Key_F1);
  // The title being set shows that the window appeared and was answered.
  ASSERT_TRUE(wait_until([&] { return !title.isEmpty(); }));
  EXPECT_EQ(title, "First steps");
  ASSERT_EQ(texts.size(), 1);
  for (const char* step : {"Add keypic", "Bind", "Encrypt files", "Ctrl+F", "F2"})
    EXPECT_TRUE(texts[0].contains(step)) << step;

  title.clear();
  texts.clear();
  next_window(title, texts);
  // About is found among all of the dialog's actions by its text, so it does not matter which menu
  // holds it.
  for (QAction* action : dialog().findChildren<QAction*>())
    if (action->text() == "&About") action->trigger();
  ASSERT_TRUE(wait_until([&] { return !title.isEmpty(); }));
  EXPECT_EQ(title, "About velt");
  EXPECT_TRUE(texts.contains("velt, Version 1.0"));
  // Escape reached the About window and not the main one, which stays visible.
  EXPECT_TRUE(dialog().isVisible());
}

}  // namespace
}  // namespace morva::test
