/*
 * Drives the file view's new-folder naming by keyboard and checks what it publishes and leaves
 * behind. The fixture opens a home drive folder holding one folder, "old", and shows the window
 * active. start_naming adds the temporary "New folder" row and returns its visible editor.
 * folder_new_texts turns the recorded FolderNew bus events into tag=value strings. Each test
 * confirms, cancels or empties the name, or inserts a row during naming, then waits for naming to
 * end before checking rows and events.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <string>
#include <vector>

#include "ui_fixture.h"

namespace morva::test {
namespace {

namespace fs = std::filesystem;

class NewFolder : public UiTest {
 protected:
  void SetUp() override {
    make_drive_folder("old");
    start_and_open_home(1);
    dialog().show();
    // The window must be active so that the tests' key clicks reach the focused name editor.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog()));
  }

  // Starts naming and returns the name's editor.
  QLineEdit* start_naming() {
    dialog().StartNewFolderNaming();
    // Each naming starts from the home rows, so the temporary row is expected at the top, above
    // "old".
    EXPECT_EQ(column_texts(NameColumn), (std::vector<std::string>{"New folder", "old"}));
    // The editor of an earlier naming may linger hidden until deleted.
    for (auto* editor : dialog().fileView().currentView()->findChildren<QLineEdit*>())
      if (editor->isVisible()) return editor;
    ADD_FAILURE() << "no name editor";
    return nullptr;
  }

  std::vector<std::string> folder_new_texts(BusRecorder& recorder) {
    std::vector<std::string> texts;
    // Each event becomes tag=value, for example FolderNew2=Plans, the form the tests compare
    // against.
    for (const BusEvent& event : recorder.take("FolderNew"))
      texts.push_back(event.tag + "=" + std::get<std::string>(event.value));
    return texts;
  }
};

TEST_F(NewFolder, AConfirmedNameAsksForTheFolder) {
  BusRecorder recorder;
  QLineEdit* editor = start_naming();
  ASSERT_TRUE(editor);
  editor->selectAll();
  QTest::keyClicks(editor, "Plans");
  QTest::keyClick(editor, Qt::Key_Return);
  // The wait is on the naming flag, not on rows: the temporary row goes when naming ends, while
  // the real row comes later from the worker.
  ASSERT_TRUE(wait_until([&] { return !dialog().fileView().namingNewFolder(); }));
  // Enter ended the naming, not the program.
  EXPECT_TRUE(dialog().isVisible());
  EXPECT_EQ(column_texts(NameColumn), std::vector<std::string>{"old"});
  EXPECT_EQ(folder_new_texts(recorder),
            (std::vector<std::string>{"FolderNew1=" + fs::current_path().string(), "FolderNew2=Plans"}));
  // The worker makes the folder, its row and its tree item.
  ASSERT_TRUE(wait_until([&] { return file_rows() == 2; }));
  // The folder is checked by its .keypics subfolder, which the worker creates with it.
  EXPECT_TRUE(fs::is_directory(home() / "Plans" / ".keypics"));
  EXPECT_TRUE(wait_until([&] { return dialog().FindTreeItem(home() / "Plans") != TreeItem::None; }));
}

TEST_F(NewFolder, EscapeCancelsAndAnEmptyNameIsStillSent) {
  BusRecorder recorder;
  QLineEdit* editor = start_naming();
  ASSERT_TRUE(editor);
  QTest::keyClick(editor, Qt::Key_Escape);
  ASSERT_TRUE(wait_until([&] { return !dialog().fileView().namingNewFolder(); }));
  EXPECT_TRUE(dialog().isVisible());
  EXPECT_EQ(column_texts(NameColumn), std::vector<std::string>{"old"});
  EXPECT_TRUE(folder_new_texts(recorder).empty());

  editor = start_naming();
  ASSERT_TRUE(editor);
  // Clearing the default name makes the sent name empty, so FolderNew2 has nothing after the
  // equals sign.
  editor->clear();
  QTest::keyClick(editor, Qt::Key_Return);
  ASSERT_TRUE(wait_until([&] { return !dialog().fileView().namingNewFolder(); }));
  EXPECT_EQ(folder_new_texts(recorder),
            (std::vector<std::string>{"FolderNew1=" + fs::current_path().string(), "FolderNew2="}));
}

TEST_F(NewFolder, TheNamingRowIsTheOneRemovedWhenRowsComeInMeanwhile) {
  writeFile(home() / "late.txt", "late");
  QLineEdit* editor = start_naming();
  ASSERT_TRUE(editor);
  // The late row arrives while the naming row exists and shifts the rows, so Escape must remove
  // the naming row itself and leave late.txt.
  dialog().InsertFileItem(describe_entry(home() / "late.txt", false));
  QTest::keyClick(editor, Qt::Key_Escape);
  ASSERT_TRUE(wait_until([&] { return !dialog().fileView().namingNewFolder(); }));
  EXPECT_EQ(column_texts(NameColumn), (std::vector<std::string>{"late.txt", "old"}));
}

}  // namespace
}  // namespace morva::test
