#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <memory>
#include <string>
#include <vector>

#include "test_pictures.h"
#include "ui_fixture.h"

namespace morva::test {
namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

// The home folder with three files, a drive folder with one and a keypic,
// in the window, which is shown with the file view's focus.
class WindowKeys : public UiTest {
 protected:
  void SetUp() override {
    make_drive_folder("gamma");
    for (const char* name : {"alpha.txt", "beta.txt", "Gamut.txt", "gamma/inner.txt"}) writeFile(home() / name, name);
    writeNoisyPpm(home() / ".keypics" / "k.ppm", 24, 24, 1);
    start_and_open_home(4);
    ASSERT_TRUE(wait_until([&] { return keypic_names().size() == 1; })) << log_text();
    dialog().show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog()));
    focus(files());
  }

  QAbstractItemView* files() const { return dialog().fileView().currentView(); }
  QAbstractItemView* keypics() const { return &dialog().keypicView(); }

  // Focuses the widget in the window, active again after a dialog over it.
  void focus(QWidget* widget) {
    dialog().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog()));
    widget->setFocus();
    ASSERT_EQ(dialog().focusWidget(), widget);
  }

  void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(dialog().focusWidget(), key, modifiers);
  }

  void select(const std::string& name) {
    QItemSelectionModel* selection = files()->selectionModel();
    selection->clearSelection();
    for (int row = 0; row < file_rows(); ++row)
      if (file_model().nameAt(row) == name)
        selection->select(file_model().index(row, NameColumn), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }

  Texts selected() const { return dialog().fileView().selectedNames(); }

  // Waits for the folder, relative to the home folder, to be shown whole.
  bool shows(const fs::path& relative, int rows) {
    return wait_until([&] { return fs::current_path() == fs::canonical(home() / relative) && file_rows() == rows; });
  }

  // What the next window to show is: its title, or for a message box its
  // text; closes it with Escape.
  std::shared_ptr<std::string> dismiss_next_window() {
    auto seen = std::make_shared<std::string>();
    when_modal([seen](QWidget* modal) {
      const auto* box = qobject_cast<QMessageBox*>(modal);
      *seen = (box ? box->text() : modal->windowTitle()).toStdString();
      QTest::keyClick(modal, Qt::Key_Escape);
    });
    return seen;
  }
};

TEST_F(WindowKeys, EnterOpensAsADoubleClickDoesAndEscapeClearsTheSelectionWithoutClosing) {
  // Nothing selected: Enter and Escape do nothing at all.
  press(Qt::Key_Return);
  press(Qt::Key_Escape);
  EXPECT_TRUE(dialog().isVisible());

  // Ctrl+A and Escape.
  press(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(selected().size(), 4u);
  press(Qt::Key_Escape);
  EXPECT_TRUE(selected().empty());

  // Enter on a keypic asks for its binding; Escape there leaves the dialog
  // only.
  focus(keypics());
  dialog().keypicView().item(0)->setSelected(true);
  const auto binding = dismiss_next_window();
  press(Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(*binding, "Establish PIN / keypic binding");
  press(Qt::Key_Escape);
  EXPECT_TRUE(dialog().keypicView().selectedItems().empty());

  // Enter on a folder row opens it.
  focus(files());
  select("gamma");
  press(Qt::Key_Return);
  ASSERT_TRUE(shows("gamma", 1));
  EXPECT_EQ(dialog().windowTitle(), "MORVA\u2122 Drive: [gamma]");

  // Escape while a new folder is named cancels the naming.
  dialog().StartNewFolderNaming();
  auto* editor = qobject_cast<QLineEdit*>(dialog().focusWidget());
  ASSERT_NE(editor, nullptr);
  press(Qt::Key_Escape);
  EXPECT_FALSE(dialog().fileView().namingNewFolder());
  EXPECT_TRUE(dialog().isVisible());
}

TEST_F(WindowKeys, BackspaceAndAltUpLeaveTheFolderAndF5ShowsItAgain) {
  BusRecorder recorder;
  const struct {
    const char* key;
    Qt::Key code;
    Qt::KeyboardModifiers modifiers;
  } leaving[] = {{"Backspace", Qt::Key_Backspace, Qt::NoModifier}, {"Alt+Up", Qt::Key_Up, Qt::AltModifier}};
  for (const auto& leave : leaving) {
    dialog().OpenItem("gamma");
    ASSERT_TRUE(shows("gamma", 1));
    focus(files());
    press(leave.code, leave.modifiers);
    EXPECT_TRUE(shows(".", 4)) << leave.key;
    // The home folder has no way up.
    recorder.take();
    press(leave.code, leave.modifiers);
    EXPECT_TRUE(recorder.take("FolderOpen").empty()) << leave.key;
  }
  // From the folder tree too.
  focus(&dialog().folderTree());
  press(Qt::Key_F5);
  const std::vector<BusEvent> opened = recorder.take("FolderOpen");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(std::get<std::string>(opened[0].value), fs::canonical(home()).string());
  EXPECT_EQ(log_text().find("illegal folder"), std::string::npos);
}

TEST_F(WindowKeys, DeleteAsksAsTheMenusDeleteDoesAndOnlyForASelection) {
  BusRecorder recorder;
  press(Qt::Key_Delete);  // nothing selected: no question
  select("beta.txt");
  const auto files_question = dismiss_next_window();
  press(Qt::Key_Delete);
  EXPECT_NE(files_question->find("FILEs and/or FOLDERs will be permanently deleted:\nbeta.txt"), std::string::npos)
      << *files_question;

  focus(keypics());
  dialog().keypicView().item(0)->setSelected(true);
  const auto keypics_question = dismiss_next_window();
  press(Qt::Key_Delete);
  EXPECT_NE(keypics_question->find("keypic(s) will be permanently deleted:\nk.ppm"), std::string::npos)
      << *keypics_question;
  // Both answered with Escape: nothing deleted.
  EXPECT_TRUE(recorder.take("UnknownDelete").empty());
  EXPECT_TRUE(recorder.take("KeyPicDelete").empty());
  EXPECT_TRUE(dialog().isVisible());
}

TEST_F(WindowKeys, TypingANameJumpsToItInEveryViewMode) {
  const struct {
    const char* typed;
    const char* found;
  } searches[] = {{"b", "beta.txt"}, {"gamu", "Gamut.txt"}, {"GAMM", "gamma"}, {"a", "alpha.txt"}};
  for (const std::int32_t mode : {FileView::IconMode, FileView::ListMode, FileView::DetailsMode}) {
    dialog().SetViewMode(mode);
    focus(files());
    for (const auto& search : searches) {
      // A pause longer than the typing interval starts a new search.
      QTest::qWait(QApplication::keyboardInputInterval() + 50);
      QTest::keyClicks(files(), search.typed);
      EXPECT_EQ(selected(), Texts{search.found}) << search.typed << " in mode " << mode;
      EXPECT_EQ(file_model().nameAt(files()->currentIndex().row()), search.found);
    }
  }
}

}  // namespace
}  // namespace morva::test
