// What a new user meets first: the menu bar, the titled panes and their
// hints, the pickers that do what a drop does, rename, the filter, the
// file view's flow and sort arrow, and the small things around them.

#include <gtest/gtest.h>

#include <QAction>
#include <QFileDialog>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "services/bindings.h"
#include "services/settings.h"
#include "test_pictures.h"
#include "ui/dialogs/velt_bind_dlg.h"
#include "ui/dialogs/velt_properties_dlg.h"
#include "ui/menus/context_menus.h"
#include "ui_fixture.h"

namespace morva::test {
namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

// The home folder with two files, a drive folder and a keypic, in the
// window, shown with the file view's focus.
class FirstHour : public UiTest {
 protected:
  // Few keys, so that small pictures serve as keypics.
  FirstHour() : savedKeyPoolSize_(keyPoolSize.exchange(16)) {}
  // Restores the pool size that the constructor swapped out, so later tests in the process see the
  // previous value of keyPoolSize.
  ~FirstHour() override { keyPoolSize = savedKeyPoolSize_; }

  // Prepares the home folder before the window starts: a drive folder named gamma, two text files
  // whose contents are their own names, a generated 160 by 160 picture in .keypics, and an outside
  // folder that later tests pick files from.
  void SetUp() override {
    make_drive_folder("gamma");
    for (const char* name : {"alpha.txt", "beta.txt"}) writeFile(home() / name, name);
    writeNoisyPpm(home() / ".keypics" / "k.ppm", 160, 160, 1);
    fs::create_directories(temp_.path() / "outside");
    start_and_open_home(3);
    // Waits for the keypic view to list the picture, so each test starts with it loaded; if it
    // never shows, the log is printed.
    ASSERT_TRUE(wait_until([&] { return keypic_names() == Texts{"k.ppm"}; })) << log_text();
    // The window must be active before key clicks and focus changes land in it, hence the wait
    // before the file view gets focus.
    dialog().show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog()));
    files()->setFocus();
  }

  // Which view shows the files depends on the view mode, so tests fetch it again after a mode
  // change.
  QAbstractItemView* files() const { return dialog().fileView().currentView(); }

  // Selects whole rows by name: the selection is cleared first, then every row with that name is
  // added. A name that is not present leaves nothing selected.
  void select(const std::string& name) {
    QItemSelectionModel* selection = files()->selectionModel();
    selection->clearSelection();
    for (int row = 0; row < file_rows(); ++row)
      if (file_model().nameAt(row) == name)
        selection->select(file_model().index(row, NameColumn), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }

  // Sends the key to whichever widget has focus, so presses follow focus moves such as Tab or an
  // opened editor.
  void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(dialog().focusWidget(), key, modifiers);
  }

  // The menu bar's item of that text (mnemonics left out), in any menu.
  QAction* menu_item(const QString& text) const {
    // Ampersands are stripped before comparing, so "&File" matches "File". The first action with
    // that text is returned, and nullptr means there is none.
    for (QAction* action : dialog().findChildren<QAction*>())
      if (QString(action->text()).remove('&') == text) return action;
    return nullptr;
  }

  // Picks the file in the next file picker of that name.
  static void pick_next(const QString& pickerName, const fs::path& chosen) {
    // Armed before the command that opens the picker, as each test does. It checks by object name
    // that the expected picker opened, then selects the file.
    on_next_modal<QFileDialog>([pickerName, chosen](QFileDialog* picker) {
      EXPECT_EQ(picker->objectName(), pickerName);
      picker->selectFile(QString::fromStdString(chosen.string()));
      // QFileDialog's own accept, which checks the file as a click on Open does.
      static_cast<QDialog*>(picker)->accept();
    });
  }

  // Answers the next binding dialog with the PIN in every box that takes
  // one.
  static void bind_next(const QString& pin) {
    // Types the PIN only into editable line edits, skipping read-only ones, then accepts the
    // binding dialog.
    on_next_modal<veltBindDlg>([pin](veltBindDlg* binding) {
      for (QLineEdit* edit : binding->findChildren<QLineEdit*>())
        if (!edit->isReadOnly()) QTest::keyClicks(edit, pin);
      binding->accept();
    });
  }

  // Writes a file outside home whose text is its own name and returns its canonical path, so
  // pickers and comparisons see one resolved form.
  fs::path outside_file(const std::string& name) const {
    const fs::path file = temp_.path() / "outside" / name;
    writeFile(file, name);
    return fs::canonical(file);
  }

 private:
  // The keyPoolSize value at construction, which the destructor restores.
  const std::int32_t savedKeyPoolSize_;
};

// Each listed command must exist with exactly this shortcut text; an empty string means the item
// has no shortcut.
TEST_F(FirstHour, TheMenuBarHoldsEveryCommandWithItsShortcut) {
  const std::map<QString, QString> shortcuts{
      {"Add keypic\u2026", "Ctrl+K"},
      {"Encrypt files\u2026", "Ctrl+E"},
      {"Import stored files\u2026", "Ctrl+I"},
      {"New folder", "Ctrl+Shift+N"},
      {"Rename", "F2"},
      {"Delete", "Del"},
      {"Properties", "Alt+Return"},
      {"Bind\u2026", "Ctrl+B"},
      {"End binding", ""},
      {"Filter by name\u2026", "Ctrl+F"},
      {"Refresh", "F5"},
      {"Leave folder", "Alt+Up"},
      {"First steps", "F1"},
      {"About", ""},
  };
  for (const auto& [text, keys] : shortcuts) {
    const QAction* item = menu_item(text);
    ASSERT_NE(item, nullptr) << text.toStdString();
    EXPECT_EQ(item->shortcut().toString(), keys) << text.toStdString();
  }
  auto* bar = dialog().findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  QStringList menus;
  for (const QAction* menu : bar->actions()) menus.append(menu->text());
  // The top-level menus in order. The indices 2 and 3 below rely on View and Expert standing third
  // and fourth.
  EXPECT_EQ(menus, (QStringList{"&File", "&Binding", "&View", "E&xpert", "&Help"}));

  // The view, sort and Expert choices are the context menu's, as the state
  // is when the menu opens, and act as the context menu's do.
  QMenu* view = bar->actions()[2]->menu();
  // Details mode is set first, so the check shows that the submenu reflects the state when
  // aboutToShow fires. Here index 2 of the view modes is the details entry and index 0 gives
  // icons.
  dialog().SetViewMode(FileView::DetailsMode);
  // Emitted by hand, as opening the menu would, before its submenus are read.
  emit view->aboutToShow();
  QMenu* viewModes = view->actions()[0]->menu();
  ASSERT_NE(viewModes, nullptr);
  EXPECT_TRUE(viewModes->actions()[2]->isChecked());
  viewModes->actions()[0]->trigger();
  EXPECT_EQ(dialog().fileView().mode(), FileView::IconMode);
  QMenu* expert = bar->actions()[3]->menu();
  emit expert->aboutToShow();
  expert->actions()[0]->menu()->actions()[1]->trigger();  // XChaCha20Poly1305
  EXPECT_EQ(context().encryption.load(), 1);
}

// Pane titles are found as labels that have a buddy, keyed by their text without mnemonics, and
// each must point at its pane.
TEST_F(FirstHour, PanesHaveTitlesAndEmptyViewsSayWhatToDo) {
  std::map<QString, QWidget*> titled;
  for (const QLabel* label : dialog().findChildren<QLabel*>())
    if (label->buddy()) titled[QString(label->text()).remove('&')] = label->buddy();
  EXPECT_EQ(titled["Keypic view"], &dialog().keypicView());
  EXPECT_EQ(titled["Folders"], &dialog().folderTree());
  EXPECT_EQ(titled["Files"], &dialog().fileView());
  EXPECT_EQ(titled["Log"], &dialog().logPane());

  // Each view's hint is a label named emptyViewHint on the view's viewport.
  const auto hint = [](QAbstractItemView& view) { return view.viewport()->findChild<QLabel*>("emptyViewHint"); };
  QLabel* keypicHint = hint(dialog().keypicView());
  ASSERT_NE(keypicHint, nullptr);
  EXPECT_TRUE(keypicHint->text().startsWith("Drop a photo here, or use Add keypic\u2026"));
  // The keypic and files loaded in SetUp hide both hints; clearing the views must show them.
  EXPECT_FALSE(keypicHint->isVisible());
  EXPECT_FALSE(hint(*files())->isVisible());
  dialog().ClearKeypicView();
  dialog().ClearFileView();
  EXPECT_TRUE(keypicHint->isVisible());
  EXPECT_TRUE(hint(*files())->isVisible());

  // With nothing to show, the empty areas' "Properties" is disabled, not
  // silent.
  for (const MenuPlace place : {MenuPlace::KeypicArea, MenuPlace::FileArea}) {
    // Builds each empty-area menu directly. A missing Properties entry fails the assert, and an
    // entry that is present must be disabled.
    const std::unique_ptr<QMenu> menu = dialog().BuildContextMenu(place, &dialog());
    const QList<QAction*> actions = menu->actions();
    const auto properties = std::find_if(actions.begin(), actions.end(),
                                         [](const QAction* action) { return action->text() == "Properties"; });
    ASSERT_NE(properties, actions.end());
    EXPECT_FALSE((*properties)->isEnabled());
  }
}

// Tab order starts at the folder tree. Five presses must reach the keypic view, the file view, the
// log, and then the OK and Cancel buttons.
TEST_F(FirstHour, TabFollowsThePanesAndTheFocusedPaneIsMarked) {
  dialog().folderTree().setFocus();
  std::vector<QWidget*> seen{dialog().focusWidget()};
  for (int step = 0; step < 5; ++step) {
    press(Qt::Key_Tab);
    seen.push_back(dialog().focusWidget());
  }
  // The OK button is known here only by its type, so it is taken from the place the order gives
  // it.
  auto* ok = qobject_cast<QPushButton*>(seen[4]);
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(seen, (std::vector<QWidget*>{&dialog().folderTree(), &dialog().keypicView(), files(), &dialog().logPane(),
                                         ok, seen[5]}));
  EXPECT_EQ(qobject_cast<QPushButton*>(seen[5])->text(), "Cancel");

  // Focusing the keypic view must make its title bold and leave every other title in normal
  // weight.
  dialog().keypicView().setFocus();
  for (const QLabel* label : dialog().findChildren<QLabel*>()) {
    if (!label->buddy()) continue;
    EXPECT_EQ(label->font().bold(), label->buddy() == &dialog().keypicView()) << label->text().toStdString();
  }
}

// Picks a picture outside home through Add keypic. It must be copied into .keypics, the original
// must stay in place, and there must be two keypics.
TEST_F(FirstHour, AddKeypicTakesPicturesAsADropDoes) {
  const fs::path picture = temp_.path() / "outside" / "photo.ppm";
  writeNoisyPpm(picture, 160, 160, 7);
  pick_next("addKeypicDialog", picture);
  menu_item("Add keypic\u2026")->trigger();
  EXPECT_TRUE(wait_until([&] { return keypic_names().size() == 2; })) << log_text();
  EXPECT_TRUE(fs::exists(home() / ".keypics" / "photo.ppm"));
  EXPECT_TRUE(fs::exists(picture));
}

// Without a binding, encrypting raises the offer. Inside that handler the binding dialog is armed
// before the offer's bind button is clicked, so the PIN gets entered and the file is encrypted
// afterwards.
TEST_F(FirstHour, EncryptFilesWithoutABindingGoesOnOnceTheOfferedBindingIsMade) {
  const fs::path file = outside_file("letter.txt");
  pick_next("encryptFilesDialog", file);
  on_next_modal<QMessageBox>([](QMessageBox* offer) {
    EXPECT_EQ(offer->text(), "No valid binding for this folder: the dropped files were not encrypted.");
    bind_next("246810");
    click_button(offer, "Bind a keypic...");
  });
  menu_item("Encrypt files\u2026")->trigger();
  // The file arriving in home with content other than its plain text shows that it was stored in
  // another form.
  ASSERT_TRUE(wait_until([&] { return fs::exists(home() / "letter.txt"); })) << log_text();
  EXPECT_NE(readFile(home() / "letter.txt"), "letter.txt");
  EXPECT_TRUE(find_binding(context(), fs::current_path().string(), true).found);

  // End binding ends it at once.
  menu_item("End binding")->trigger();
  // find_binding is checked right after the trigger, with no wait, while the log line may come
  // later.
  EXPECT_FALSE(find_binding(context(), fs::current_path().string(), true).found);
  EXPECT_TRUE(wait_for_log("Ended the binding of"));
}

TEST_F(FirstHour, F2RenamesOnPurposeAndNeverOverAnotherOrTheDrivesOwnNames) {
  // A drive file renames without keys: its stored form binds no name.
  writeFile(home() / "beta.txt", "stored bytes");
  // Opens the name editor the way a user does: details mode, focus, select, F2. It returns false
  // if no line edit gets focus within 2000 ms, and it commits the new name with Return.
  const auto rename_to = [&](const std::string& name, const QString& newName) {
    dialog().SetViewMode(FileView::DetailsMode);
    files()->setFocus();
    select(name);
    press(Qt::Key_F2);
    if (!wait_until([&] { return qobject_cast<QLineEdit*>(dialog().focusWidget()) != nullptr; }, 2000)) return false;
    auto* editor = qobject_cast<QLineEdit*>(dialog().focusWidget());
    editor->setText(newName);
    QTest::keyClick(editor, Qt::Key_Return);
    return true;
  };
  ASSERT_TRUE(rename_to("beta.txt", "gamma.txt"));
  ASSERT_TRUE(wait_until([&] { return fs::exists(home() / "gamma.txt"); }));
  EXPECT_EQ(readFile(home() / "gamma.txt"), "stored bytes");
  EXPECT_FALSE(fs::exists(home() / "beta.txt"));
  // The new name must appear in the name column in its sorted place, with the folder gamma between
  // alpha.txt and gamma.txt.
  EXPECT_TRUE(wait_until([&] {
    return column_texts(NameColumn) == Texts{"alpha.txt", "gamma", "gamma.txt"};
  })) << ::testing::PrintToString(column_texts(NameColumn));

  // The renamed row stays selected.
  EXPECT_EQ(dialog().fileView().selectedNames(), Texts{"gamma.txt"});

  // Refused, each with a message: the file keeps its name.
  const QString refusals[] = {"alpha.txt", "gamma", ".keypics", ".stfolder", "a/b", ".."};
  // Each refusal is sent straight through renameConfirmed, skipping the editor: an existing file
  // name, the folder gamma, the drive's .keypics and .stfolder, a path separator and a parent
  // reference.
  for (const QString& refused : refusals) {
    std::string message;
    // Armed before each emit to record the message text; the wait then checks that a message came
    // for every refusal.
    on_next_modal<QMessageBox>([&](QMessageBox* box) {
      message = box->text().toStdString();
      box->accept();
    });
    emit dialog().fileView().renameConfirmed("gamma.txt", refused);
    EXPECT_TRUE(wait_until([&] { return !message.empty(); })) << refused.toStdString();
    EXPECT_TRUE(message.starts_with("gamma.txt was not renamed")) << message;
    EXPECT_EQ(readFile(home() / "gamma.txt"), "stored bytes");
  }
  EXPECT_EQ(readFile(home() / "alpha.txt"), "alpha.txt");

  // A folder, with its place in the tree.
  emit dialog().fileView().renameConfirmed("gamma", "delta");
  // The renamed folder must carry its .keypics along, and the tree must drop the item for the old
  // path and hold one for the new path.
  ASSERT_TRUE(wait_until([&] { return fs::is_directory(home() / "delta" / ".keypics"); }));
  EXPECT_NE(dialog().FindTreeItem(home() / "delta"), TreeItem::None);
  EXPECT_EQ(dialog().FindTreeItem(home() / "gamma"), TreeItem::None);

  // A click never edits a name; the properties' name is only shown.
  EXPECT_EQ(files()->editTriggers(), QAbstractItemView::NoEditTriggers);
  // A properties dialog for a file, whose name box must be read-only.
  VeltPropertiesDlg properties(&dialog(), "alpha.txt", PropertiesKind::FileView);
  EXPECT_TRUE(properties.findChild<QLineEdit*>("nameEdit")->isReadOnly());
}

// Ctrl+F must put focus in the filter box. beta.txt is selected before typing so the test can see
// that a row hidden by the filter leaves the selection.
TEST_F(FirstHour, CtrlFFiltersTheFilesByNameAndEscapeShowsThemAll) {
  press(Qt::Key_F, Qt::ControlModifier);
  auto* box = qobject_cast<QLineEdit*>(dialog().focusWidget());
  ASSERT_NE(box, nullptr);
  select("beta.txt");
  // Typed in upper case, ALP must still match alpha.txt.
  QTest::keyClicks(box, "ALP");
  // A row counts as shown only when both the file view's filter and the list view's own hidden
  // flag allow it. Names are sorted so that row order does not matter.
  const auto shown = [&] {
    Texts names;
    for (int row = 0; row < file_rows(); ++row)
      if (dialog().fileView().rowShown(row) && !static_cast<QListView*>(files())->isRowHidden(row))
        names.push_back(file_model().nameAt(row));
    std::sort(names.begin(), names.end());
    return names;
  };
  EXPECT_EQ(shown(), Texts{"alpha.txt"});
  // A hidden row is no longer acted on.
  EXPECT_TRUE(dialog().fileView().selectedNames().empty());
  // Rows that arrive meanwhile are filtered too.
  writeFile(home() / "alpine.txt", "x");
  writeFile(home() / "omega.txt", "x");
  ASSERT_TRUE(wait_until([&] { return file_rows() == 5; })) << log_text();
  EXPECT_EQ(shown(), (Texts{"alpha.txt", "alpine.txt"}));

  // Enter takes the first row left to be opened by the next Enter.
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_EQ(dialog().focusWidget(), files());
  EXPECT_EQ(dialog().fileView().selectedNames().size(), 1u);
  EXPECT_TRUE(dialog().fileView().selectedNames()[0].starts_with("alp"));

  // Reopening the filter and pressing Escape must hide the box, show all five rows and give focus
  // back to the file view.
  press(Qt::Key_F, Qt::ControlModifier);
  QTest::keyClick(box, Qt::Key_Escape);
  EXPECT_FALSE(box->isVisible());
  EXPECT_EQ(shown().size(), 5u);
  EXPECT_EQ(dialog().focusWidget(), files());
}

TEST_F(FirstHour, IconsFlowAcrossTheWidthAndDetailsShowTheSortArrow) {
  // The casts assume itemViews()[0] is the list used for icon and list modes and [1] is the
  // details tree.
  auto* list = static_cast<QListView*>(dialog().fileView().itemViews()[0]);
  dialog().SetViewMode(FileView::IconMode);
  EXPECT_EQ(list->flow(), QListView::LeftToRight);
  EXPECT_TRUE(list->isWrapping());
  dialog().SetViewMode(FileView::ListMode);
  EXPECT_EQ(list->flow(), QListView::TopToBottom);

  dialog().SetViewMode(FileView::DetailsMode);
  const QHeaderView* header = static_cast<QTreeView*>(dialog().fileView().itemViews()[1])->header();
  EXPECT_TRUE(header->isSortIndicatorShown());
  // A first click on a column sorts it ascending, and a second click on the same column reverses
  // the order.
  dialog().OnLvnColumnclickFileView(SizeColumn);
  EXPECT_EQ(header->sortIndicatorSection(), SizeColumn);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
  dialog().OnLvnColumnclickFileView(SizeColumn);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
  // The rows in the specified order: folders and files by size, descending.
  dialog().OnMenuCommand(MenuPlace::FileArea, file_area::SortByName);
  // The Sort by name command from the context menu moves the indicator back to the name column,
  // and the rows then read alpha.txt, beta.txt and gamma.
  EXPECT_EQ(header->sortIndicatorSection(), NameColumn);
  EXPECT_EQ(column_texts(NameColumn), (Texts{"alpha.txt", "beta.txt", "gamma"}));
}

// Enter on the delete question takes the default button. The file surviving and no UnknownDelete
// event being recorded show that the default is Cancel.
TEST_F(FirstHour, TheDeleteQuestionDefaultsToCancel) {
  select("beta.txt");
  std::string text;
  on_next_modal<QMessageBox>([&](QMessageBox* box) {
    text = box->text().toStdString();
    // Enter answers with the default.
    QTest::keyClick(box, Qt::Key_Return);
  });
  // Created before Delete is pressed, so every event published afterwards is captured.
  BusRecorder recorder;
  press(Qt::Key_Delete);
  ASSERT_TRUE(wait_until([&] { return !text.empty(); }));
  EXPECT_EQ(text,
            "The following FILEs and/or FOLDERs will be permanently deleted:\nbeta.txt\n\nThis cannot be undone. Do "
            "you wish to continue?");
  EXPECT_TRUE(recorder.take("UnknownDelete").empty());
  EXPECT_TRUE(fs::exists(home() / "beta.txt"));
}

}  // namespace
}  // namespace morva::test
