/*
 * Tests the drive window's context menus by building each menu, running its commands and sending
 * real context-menu requests. Helpers turn a menu into indented text lines and answer the pop-up
 * menus, confirmation boxes and file dialogs that commands open, using timers and modal hooks so
 * the blocking calls can return. The ContextMenus fixture sets up a home folder with three dated
 * files, a drive folder and two keypics, and waits until both views show them. It restores the
 * shared keyPoolSize afterwards. Tests compare menu lines and checked items, read the bus events a
 * command publishes, and check the settings and views it changes.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QWindow>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "services/settings.h"
#include "test_pictures.h"
#include "ui/dialogs/velt_bind_dlg.h"
#include "ui/dialogs/velt_ee_dlg.h"
#include "ui/menus/context_menus.h"
#include "ui_fixture.h"

namespace morva::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using Texts = std::vector<std::string>;

// A menu as lines: "-" for a separator, "(o) " or "( ) " before a radio
// item (one of an exclusive group), "[x] " or "[ ] " before another checkable
// item, " (default)" after the default item, " >" after a sub-menu, whose
// items follow indented.
Texts menu_lines(const QMenu& menu, const std::string& indent = {}) {
  // Works depth first: a sub-menu's items come right after its own line, two spaces deeper, and
  // before the next item of this menu.
  Texts lines;
  for (const QAction* action : menu.actions()) {
    if (action->isSeparator()) {
      lines.push_back(indent + "-");
      continue;
    }
    std::string line = indent + action->text().toStdString();
    // A sub-menu line takes only " >", never a check marker or " (default)", because the loop
    // continues past those steps.
    if (const QMenu* sub = action->menu()) {
      lines.push_back(line + " >");
      for (std::string& subLine : menu_lines(*sub, indent + "  ")) lines.push_back(std::move(subLine));
      continue;
    }
    const QActionGroup* group = action->actionGroup();
    // The marker goes after the indent, so a nested checked radio item "Icon" at indent "  " reads
    // "  (o) Icon". A checkable item outside an exclusive group gets a box instead, and an item
    // that cannot be checked gets no marker.
    if (group && group->isExclusive() && action->isCheckable())
      line.insert(indent.size(), action->isChecked() ? "(o) " : "( ) ");
    else if (action->isCheckable())
      line.insert(indent.size(), action->isChecked() ? "[x] " : "[ ] ");
    if (action == menu.defaultAction()) line += " (default)";
    lines.push_back(line);
  }
  return lines;
}

// The texts of the checked items, sub-menus included.
Texts checked_items(const QMenu& menu) {
  // Flattens the checked leaf items in menu order. A sub-menu's own action is never tested for a
  // check, only its items.
  Texts checked;
  for (const QAction* action : menu.actions()) {
    if (const QMenu* sub = action->menu())
      for (std::string& text : checked_items(*sub)) checked.push_back(std::move(text));
    else if (action->isChecked())
      checked.push_back(action->text().toStdString());
  }
  return checked;
}

// Whether the action shows a pop-up menu or a modal dialog; one that shows
// is closed at once.
bool shows_a_window(const std::function<void()>& action) {
  // The flag lives in shared storage because the zero-delay timer can fire inside the action
  // itself, in the exec loop of a modal dialog or menu. Closing that window there lets the action
  // return instead of blocking the test.
  auto shown = std::make_shared<bool>(false);
  QTimer::singleShot(0, [shown] {
    // A pop-up and a modal dialog each count as shown.
    for (QWidget* window : {QApplication::activePopupWidget(), QApplication::activeModalWidget()}) {
      if (window) {
        *shown = true;
        window->close();
      }
    }
  });
  action();
  // Runs the timer when the action opened nothing, so the flag is final before it is read.
  QCoreApplication::processEvents();
  return *shown;
}

// Once the menu pops up: records its lines, then chooses the item of that
// text, or dismisses the menu for an empty text. Watches without blocking,
// so that a menu may also show after a later event.
std::shared_ptr<Texts> answer_menu(const QString& choice) {
  // Polls every 5 ms because a menu's exec blocks the caller, and only timer events reach it. The
  // caller gets the shared lines back at once, and they stay empty until a menu has been seen, so
  // callers can wait on emptiness.
  auto seen = std::make_shared<Texts>();
  auto* watch = new QTimer(qApp);
  watch->setInterval(5);
  QObject::connect(watch, &QTimer::timeout, [seen, choice, watch] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    // Only the first menu found is answered; the timer then stops and deletes itself.
    watch->stop();
    watch->deleteLater();
    *seen = menu_lines(*menu);
    // If several items share the choice's text, the last one becomes active.
    for (QAction* action : menu->actions())
      if (!choice.isEmpty() && action->text() == choice) menu->setActiveAction(action);
    // Return triggers the active item and Escape closes the menu with no command.
    QTest::keyClick(menu, menu->activeAction() ? Qt::Key_Return : Qt::Key_Escape);
  });
  watch->start();
  return seen;
}

// What a confirmation box showed, copied out before it closes.
struct Confirmation {
  std::string text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
};

// Answers the confirmation that is about to show with the button.
std::shared_ptr<Confirmation> answer_confirmation(QMessageBox::StandardButton button) {
  // Must be called before the command that shows the box, since when_modal only reacts to the next
  // modal. The result is filled in while the command is blocked, and is read after it returns.
  auto seen = std::make_shared<Confirmation>();
  when_modal([seen, button](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    *seen = Confirmation{box->text().toStdString(), box->icon(), box->standardButtons()};
    box->button(button)->click();
  });
  return seen;
}

// The events of a tag prefix as "tag=text".
Texts event_texts(BusRecorder& recorder, const std::string& prefix) {
  // Each value is read as a string, so std::get throws if an event under the prefix carries
  // another type. The tests rely on each take returning only events not taken before.
  Texts texts;
  for (const BusEvent& event : recorder.take(prefix))
    texts.push_back(event.tag + "=" + std::get<std::string>(event.value));
  return texts;
}

// The home folder with three files and a drive folder, with known times, and
// two keypics.
class ContextMenus : public UiTest {
 protected:
  // Menu commands change the shared keyPoolSize, so it is saved here and restored in the
  // destructor; otherwise one test's choice would leak into the next.
  ContextMenus() : savedKeyPoolSize_(keyPoolSize.load()) {}
  ~ContextMenus() override { keyPoolSize = savedKeyPoolSize_; }

  // The folder "sub" is dated 2019, before the files' 2020 to 2022, so it sorts first by date
  // ascending. Each file holds its own name, which makes three.txt the largest at 9 bytes against
  // 7.
  void SetUp() override {
    make_drive_folder("sub");
    writeNoisyPpm(home() / ".keypics" / "a.ppm", 24, 24, 1);
    writeNoisyPpm(home() / ".keypics" / "b.ppm", 24, 24, 2);
    const struct {
      const char* name;
      sys_days day;
    } files[] = {{"one.txt", 2020y / 1 / 1}, {"two.txt", 2021y / 1 / 1}, {"three.txt", 2022y / 1 / 1}};
    for (const auto& file : files) {
      writeFile(home() / file.name, file.name);
      // Moves the UTC midnight of each day into the file clock, using C++20 chrono.
      fs::last_write_time(home() / file.name, file_clock::from_sys(sys_seconds(file.day)));
    }
    fs::last_write_time(home() / "sub", file_clock::from_sys(sys_seconds(sys_days{2019y / 1 / 1})));
    start_and_open_home(4);
    // Waits until both keypics and the name-sorted rows are listed, so every test starts from a
    // settled view with row 0 one.txt, 1 sub, 2 three.txt, 3 two.txt.
    ASSERT_TRUE(wait_until([&] { return keypic_names().size() == 2; })) << log_text();
    const Texts byName{"one.txt", "sub", "three.txt", "two.txt"};
    ASSERT_TRUE(wait_until([&] { return column_texts(NameColumn) == byName; }));
    // Records the opened home folder; expected paths and events are built from it.
    folder_ = fs::current_path();
  }

  // Returns an owning pointer, which is null for a file-row menu with nothing selected. lines()
  // dereferences it, so call it only where a menu is built.
  std::unique_ptr<QMenu> menu(MenuPlace place) { return dialog().BuildContextMenu(place, &dialog()); }
  Texts lines(MenuPlace place) { return menu_lines(*menu(place)); }
  Texts checked() { return checked_items(*menu(MenuPlace::FileArea)); }

  // Rows index the current sort order, so {0, 2, 3} selects the three files and leaves sub alone.
  // Whole rows are selected.
  void select_files(std::initializer_list<int> rows) {
    QItemSelectionModel* selection = dialog().fileView().currentView()->selectionModel();
    selection->clearSelection();
    for (const int row : rows)
      selection->select(file_model().index(row, NameColumn), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }

  // Matches items by their text; names that are not listed are ignored, and an empty list clears
  // the selection.
  void select_keypics(const Texts& names) {
    KeypicView& view = dialog().keypicView();
    view.clearSelection();
    for (int row = 0; row < view.count(); ++row)
      if (std::find(names.begin(), names.end(), view.item(row)->text().toStdString()) != names.end())
        view.item(row)->setSelected(true);
  }

  std::string keypic_path(const std::string& name) const { return (folder_ / ".keypics" / name).string(); }

  // A keypic menu's items: its own, then "End all bindings".
  static Texts keypic_menu(Texts items) {
    items.insert(items.end(), {"-", "End all bindings"});
    return items;
  }

  void show_window() {
    dialog().show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog()));
  }

  const std::int32_t savedKeyPoolSize_;
  fs::path folder_;
};

// The keypic area menu grows with the clipboard, and the keypic row menu depends on how many
// keypics are selected.
TEST_F(ContextMenus, KeypicMenusFollowTheClipboardAndTheSelection) {
  const Texts keypics = keypic_names();
  EXPECT_EQ(lines(MenuPlace::KeypicArea), keypic_menu({"Properties"}));
  const Texts forMany = keypic_menu({"Add to Clipboard", "-", "Delete", "-", "Properties"});
  // With no keypic selected, the row menu offers the same items as for several.
  EXPECT_EQ(lines(MenuPlace::KeypicRow), forMany) << "nothing selected";
  select_keypics({keypics[1]});
  // Exactly one selected keypic adds PIN as the default item, plus Entropy Explorer.
  EXPECT_EQ(lines(MenuPlace::KeypicRow),
            keypic_menu(
                {"PIN... (default)", "Entropy Explorer...", "Add to Clipboard", "-", "Delete", "-", "Properties"}));

  // Without a selection nothing is copied and no properties are shown.
  BusRecorder recorder;
  select_keypics({});
  dialog().OnMenuCommand(MenuPlace::KeypicRow, keypic_row::AddToClipboard);
  EXPECT_TRUE(event_texts(recorder, "KeyPicClipboard").empty());
  EXPECT_FALSE(shows_a_window([&] { dialog().OnMenuCommand(MenuPlace::KeypicRow, keypic_row::Properties); }));
  // Each selected keypic in row order.
  select_keypics(keypics);
  EXPECT_EQ(lines(MenuPlace::KeypicRow), forMany);
  dialog().OnMenuCommand(MenuPlace::KeypicRow, keypic_row::AddToClipboard);
  EXPECT_EQ(event_texts(recorder, "KeyPicClipboard"), (Texts{"KeyPicClipboardCopy=" + keypic_path(keypics[0]),
                                                             "KeyPicClipboardCopy=" + keypic_path(keypics[1])}));
  // The clipboard fills on a worker, hence the wait before the menu is read again.
  ASSERT_TRUE(wait_until([&] { return keypic_clipboard_size(context()) == 2; })) << log_text();
  // A non-empty clipboard replaces nothing but adds Paste and Clear.
  EXPECT_EQ(lines(MenuPlace::KeypicArea),
            keypic_menu({"Paste from Clipboard", "-", "Clear Clipboard", "-", "Properties"}));

  dialog().OnMenuCommand(MenuPlace::KeypicArea, keypic_area::PasteFromClipboard);
  dialog().OnMenuCommand(MenuPlace::KeypicArea, keypic_area::ClearClipboard);
  // Paste targets the current folder, and Clear carries an empty text.
  EXPECT_EQ(event_texts(recorder, "KeyPicClipboard"),
            (Texts{"KeyPicClipboardPaste=" + folder_.string(), "KeyPicClipboardClear="}));
  ASSERT_TRUE(wait_until([&] { return keypic_clipboard_size(context()) == 0; })) << log_text();
  EXPECT_EQ(lines(MenuPlace::KeypicArea), keypic_menu({"Properties"}));
}

TEST_F(ContextMenus, PinAndEntropyExplorerOpenOnTheSelectedKeypic) {
  const std::string keypic = keypic_names()[1];
  select_keypics({keypic});
  std::string bound;
  // Rejecting the dialog lets the blocking menu command return, so the captured keypic name can be
  // checked.
  when_modal([&bound](QWidget* modal) {
    auto* binding = dynamic_cast<veltBindDlg*>(modal);
    ASSERT_NE(binding, nullptr);
    bound = binding->keypicName;
    binding->reject();
  });
  dialog().OnMenuCommand(MenuPlace::KeypicRow, keypic_row::Pin);
  EXPECT_EQ(bound, keypic);

  std::string explored;
  when_modal([&explored](QWidget* modal) {
    auto* explorer = dynamic_cast<VeltEEDlg*>(modal);
    ASSERT_NE(explorer, nullptr);
    explored = explorer->keypicName;
    explorer->reject();
  });
  dialog().OnMenuCommand(MenuPlace::KeypicRow, keypic_row::EntropyExplorer);
  EXPECT_EQ(explored, keypic);
}

// Each case runs twice, Cancel first and then Ok, so the question is asked each time but only the
// Ok pass may publish.
TEST_F(ContextMenus, DeleteAsksFirstAndPublishesOneRequestPerSelectedRowAfterOk) {
  const Texts keypics = keypic_names();
  const std::string undone = "\n\nThis cannot be undone. Do you wish to continue?";
  const struct {
    MenuPlace place;
    int command;
    std::function<void()> select;
    std::string question;
    Texts events;
  } deletions[] = {
      {MenuPlace::FileRow,
       file_row::Delete,
       [this] {
         // Row 1, the folder sub, stays unselected, which is why it is the only row left at the
         // end.
         select_files({0, 2, 3});
       },
       "The following FILEs and/or FOLDERs will be permanently deleted:\none.txt\nthree.txt\ntwo.txt" + undone,
       {"UnknownDelete=" + (folder_ / "one.txt").string(), "UnknownDelete=" + (folder_ / "three.txt").string(),
        "UnknownDelete=" + (folder_ / "two.txt").string()}},
      {MenuPlace::KeypicRow,
       keypic_row::Delete,
       [&] { select_keypics(keypics); },
       "The following keypic(s) will be permanently deleted:\n" + keypics[0] + "\n" + keypics[1] + undone,
       {"KeyPicDelete=" + keypic_path(keypics[0]), "KeyPicDelete=" + keypic_path(keypics[1])}},
      // No keypic selected: an empty list, and nothing to delete after OK.
      {MenuPlace::KeypicRow,
       keypic_row::Delete,
       [&] { select_keypics({}); },
       "The following keypic(s) will be permanently deleted:\n" + undone,
       {}},
  };
  BusRecorder recorder;
  for (const auto& deletion : deletions) {
    deletion.select();
    for (const QMessageBox::StandardButton button : {QMessageBox::Cancel, QMessageBox::Ok}) {
      const auto seen = answer_confirmation(button);
      dialog().OnMenuCommand(deletion.place, deletion.command);
      EXPECT_EQ(seen->text, deletion.question);
      EXPECT_EQ(seen->icon, QMessageBox::Warning);
      EXPECT_EQ(seen->buttons, QMessageBox::Ok | QMessageBox::Cancel);
      Texts events;
      // A take with no prefix returns every event; only the deletion tags are kept for comparison.
      for (const BusEvent& event : recorder.take())
        if (event.tag == "UnknownDelete" || event.tag == "KeyPicDelete")
          events.push_back(event.tag + "=" + std::get<std::string>(event.value));
      EXPECT_EQ(events, button == QMessageBox::Ok ? deletion.events : Texts{}) << deletion.question;
    }
  }
  // The workers delete what was asked for.
  EXPECT_TRUE(wait_until([&] { return column_texts(NameColumn) == Texts{"sub"}; })) << log_text();
  // The second case deleted both keypics, so none remain once the workers finish.
  EXPECT_TRUE(wait_until([&] { return keypic_names().empty(); })) << log_text();
}

TEST_F(ContextMenus, FileAreaMenuShowsTheSettingsAndItsCommandsChangeThem) {
  EXPECT_EQ(lines(MenuPlace::FileArea), (Texts{"View >",
                                               "  (o) Icon",
                                               "  ( ) List",
                                               "  ( ) Details",
                                               "Sort by >",
                                               "  (o) Name",
                                               "  ( ) Date modified",
                                               "  ( ) Type",
                                               "  ( ) Size",
                                               "  -",
                                               "  (o) Ascending",
                                               "  ( ) Descending",
                                               "Refresh",
                                               "Expert >",
                                               "  Encryption >",
                                               "    (o) AES256",
                                               "    ( ) XChaCha20Poly1305",
                                               "    ( ) AES256 -> XChaCha20Poly1305",
                                               "  Harvest Mode >",
                                               "    (o) lowxor",
                                               "    ( ) pixelxor",
                                               "    ( ) lowmerge",
                                               "    ( ) product",
                                               "    ( ) colorcode",
                                               "    ( ) simplepix",
                                               "  Keys To Harvest >",
                                               "    (o) 1024",
                                               "    ( ) 2048",
                                               "    ( ) 3072",
                                               "    ( ) 4096",
                                               "    ( ) ALL available",
                                               "  [ ] Verbose Logging",
                                               "-",
                                               "New Folder",
                                               "Import stored files\u2026",
                                               "-",
                                               "Properties"}));

  // The test expects these seven commands to check Details, Size, Descending, the third
  // encryption, the sixth harvest mode, ALL available and Verbose Logging.
  for (const int command : {3, 7, 9, 15, 22, 27, 28}) dialog().OnMenuCommand(MenuPlace::FileArea, command);
  EXPECT_EQ(checked(), (Texts{"Details", "Size", "Descending", "AES256 -> XChaCha20Poly1305", "simplepix",
                              "ALL available", "Verbose Logging"}));
  EXPECT_EQ(dialog().fileView().mode(), FileView::DetailsMode);
  EXPECT_EQ(dialog().GetSortState().column, SizeColumn);
  EXPECT_TRUE(dialog().GetSortState().descending);
  // Size descending puts three.txt, at 9 bytes, first and the folder last.
  EXPECT_EQ(column_texts(NameColumn), (Texts{"three.txt", "one.txt", "two.txt", "sub"}));
  // The settings hold the zero-based position of the checked item in menu order: the third
  // encryption gives 2, simplepix gives 5, and ALL available sets the pool size to 0.
  EXPECT_EQ(context().encryption, 2);
  EXPECT_EQ(context().harvestMode, 5);
  EXPECT_EQ(keyPoolSize, 0);
  EXPECT_TRUE(context().verboseLogging);

  // Command 28 toggles Verbose Logging back off, while the sort choices made above remain.
  for (const int command : {2, 14, 18, 28}) {
    dialog().OnMenuCommand(MenuPlace::FileArea, command);
  }
  EXPECT_EQ(checked(), (Texts{"List", "Size", "Descending", "XChaCha20Poly1305", "pixelxor", "ALL available"}));
  EXPECT_EQ(dialog().fileView().mode(), FileView::ListMode);
  EXPECT_EQ(context().encryption, 1);
  EXPECT_EQ(context().harvestMode, 1);
  EXPECT_FALSE(context().verboseLogging);

  // Settings outside the menu's choices check nothing, except that any
  // pool size but the four counts reads as "ALL available".
  context().encryption = 3;
  // Neither out-of-range value matches an item, so no encryption or harvest item is checked.
  context().harvestMode = -1;
  keyPoolSize = 5000;
  EXPECT_EQ(checked(), (Texts{"List", "Size", "Descending", "ALL available"}));
}

// Each choice checks exactly its own item among the defaults of the other groups. The last choice
// returns the pool size to 1024, the first count listed in the menu.
TEST_F(ContextMenus, KeysToHarvestSetsThePoolSizeAndChecksOneItem) {
  const struct {
    int command;
    std::int32_t poolSize;
    const char* item;
  } choices[] = {
      {24, 2048, "2048"}, {25, 3072, "3072"}, {26, 4096, "4096"}, {27, 0, "ALL available"}, {23, 1024, "1024"}};
  for (const auto& choice : choices) {
    dialog().OnMenuCommand(MenuPlace::FileArea, choice.command);
    EXPECT_EQ(keyPoolSize, choice.poolSize);
    EXPECT_EQ(checked(), (Texts{"Icon", "Name", "Ascending", "AES256", "lowxor", choice.item}));
  }
}

TEST_F(ContextMenus, EachSortColumnKeepsItsOwnDirection) {
  const struct {
    int command;
    Texts checkedSort;
    Texts names;
  } steps[] = {
      {file_area::Descending, {"Name", "Descending"}, {"two.txt", "three.txt", "sub", "one.txt"}},
      // Date modified has its own direction, still ascending.
      {file_area::SortByName + 1, {"Date modified", "Ascending"}, {"sub", "one.txt", "two.txt", "three.txt"}},
      // Back on Name, descending again.
      {file_area::SortByName, {"Name", "Descending"}, {"two.txt", "three.txt", "sub", "one.txt"}},
      {file_area::Ascending, {"Name", "Ascending"}, {"one.txt", "sub", "three.txt", "two.txt"}},
  };
  for (const auto& step : steps) {
    dialog().OnMenuCommand(MenuPlace::FileArea, step.command);
    const Texts all = checked();
    // Skips the view-mode item at index 0; the next two are the sort column and its direction.
    EXPECT_EQ(Texts(all.begin() + 1, all.begin() + 3), step.checkedSort) << "command " << step.command;
    EXPECT_EQ(column_texts(NameColumn), step.names) << "command " << step.command;
  }
}

TEST_F(ContextMenus, LeaveFolderIsOfferedBelowTheHomeFolderOnlyAndOpensTheParent) {
  const auto offersLeave = [&] {
    const Texts all = lines(MenuPlace::FileArea);
    return std::find(all.begin(), all.end(), "Leave Folder") != all.end();
  };
  EXPECT_FALSE(offersLeave());

  BusRecorder recorder;
  // Refresh republishes the current folder and restores the title, replacing this caption.
  dialog().SetDriveCaption("elsewhere");
  dialog().OnMenuCommand(MenuPlace::FileArea, file_area::Refresh);
  EXPECT_EQ(dialog().windowTitle(), "MORVA\u2122 Drive: [.]");
  EXPECT_EQ(event_texts(recorder, "FolderOpen"), Texts{"FolderOpen=" + folder_.string()});

  dialog().OpenItem("sub");
  // sub is empty, so the view is settled once it shows no rows.
  ASSERT_TRUE(wait_until([&] { return fs::current_path() == folder_ / "sub" && file_rows() == 0; }));
  // Discards the events of opening sub, so the Leave Folder check below sees only its own event.
  recorder.take();
  const Texts below = lines(MenuPlace::FileArea);
  // Below the home folder, Leave Folder appears just above New Folder.
  EXPECT_EQ(Texts(below.end() - 6, below.end()),
            (Texts{"-", "Leave Folder", "New Folder", "Import stored files\u2026", "-", "Properties"}));

  dialog().OnMenuCommand(MenuPlace::FileArea, file_area::LeaveFolder);
  EXPECT_EQ(dialog().windowTitle(), "MORVA\u2122 Drive: [.]");
  EXPECT_EQ(event_texts(recorder, "FolderOpen"), Texts{"FolderOpen=" + folder_.string()});
  ASSERT_TRUE(wait_until([&] { return fs::current_path() == folder_ && file_rows() == 4; }));
  EXPECT_FALSE(offersLeave());
}

TEST_F(ContextMenus, NewFolderStartsNamingARowThatClosingTheWindowDrops) {
  show_window();
  BusRecorder recorder;
  dialog().OnMenuCommand(MenuPlace::FileArea, file_area::NewFolder);
  EXPECT_TRUE(dialog().fileView().namingNewFolder());
  EXPECT_EQ(column_texts(NameColumn).front(), "New folder");
  // Destroys the application while the new row is still being named; no folder creation is
  // published for it.
  app_.reset();
  EXPECT_TRUE(recorder.take("FolderNew").empty());
}

TEST_F(ContextMenus, ImportStoredFilesCopiesTheChosenFilesInAsStored) {
  fs::create_directories(temp_.path() / "outside");
  // Resolved so the expected source paths match those the file dialog hands back.
  const fs::path outside = fs::canonical(temp_.path() / "outside");
  // What the drive stores starts so.
  writeFile(outside / "a.bin", "0123456789abcdefABCDEF0123456789 stored a");
  writeFile(outside / "b.bin", "0123456789abcdefABCDEF0123456789 stored b");
  for (const bool accept : {false, true}) {
    BusRecorder recorder;
    when_modal([&](QWidget* modal) {
      auto* files = qobject_cast<QFileDialog*>(modal);
      ASSERT_NE(files, nullptr);
      EXPECT_EQ(files->fileMode(), QFileDialog::ExistingFiles);
      files->setDirectory(QString::fromStdString(outside.string()));
      // Both names are quoted together, which the ExistingFiles mode reads as a multiple
      // selection.
      files->selectFile("\"a.bin\" \"b.bin\"");
      if (accept)
        static_cast<QDialog*>(files)->accept();
      else
        static_cast<QDialog*>(files)->reject();
    });
    dialog().OnMenuCommand(MenuPlace::FileArea, file_area::ImportStoredFiles);
    if (!accept) {
      // A rejected dialog publishes nothing; the short wait gives a late event the chance to show.
      QTest::qWait(100);
      EXPECT_TRUE(recorder.take("CopyUnknown").empty());
      continue;
    }
    ASSERT_TRUE(wait_until([&] { return fs::exists(folder_ / "a.bin") && fs::exists(folder_ / "b.bin"); }))
        << log_text();
    // Each file publishes a source event and then a destination event, in the order the files were
    // picked.
    EXPECT_EQ(event_texts(recorder, "CopyUnknown"),
              (Texts{"CopyUnknownSrc=" + (outside / "a.bin").string(), "CopyUnknownDst=" + folder_.string(),
                     "CopyUnknownSrc=" + (outside / "b.bin").string(), "CopyUnknownDst=" + folder_.string()}));
    EXPECT_EQ(readFile(folder_ / "b.bin"), "0123456789abcdefABCDEF0123456789 stored b");
    EXPECT_EQ(readFile(outside / "a.bin"), "0123456789abcdefABCDEF0123456789 stored a");
  }
}

TEST_F(ContextMenus, FileRowMenuFollowsTheSelectionAndOpensTheRow) {
  EXPECT_EQ(menu(MenuPlace::FileRow), nullptr);
  select_files({1});
  EXPECT_EQ(lines(MenuPlace::FileRow), (Texts{"Open (default)", "-", "Delete", "-", "Properties"}));
  select_files({1, 3});
  // With more than one row selected, Open and its default mark are not offered.
  EXPECT_EQ(lines(MenuPlace::FileRow), (Texts{"Delete", "-", "Properties"}));

  BusRecorder recorder;
  // With rows 1 and 3 selected, the test expects one FolderOpen, for sub.
  dialog().OnMenuCommand(MenuPlace::FileRow, file_row::Open);
  EXPECT_EQ(event_texts(recorder, "FolderOpen"), Texts{"FolderOpen=" + (folder_ / "sub").string()});
  EXPECT_TRUE(wait_until([&] { return fs::current_path() == folder_ / "sub"; }));
}

TEST_F(ContextMenus, MouseAndKeyboardRequestsAreHitTested) {
  show_window();
  dialog().SetViewMode(FileView::DetailsMode);
  QAbstractItemView* files = dialog().fileView().currentView();
  QWidget* viewport = files->viewport();
  const QPoint onSub = files->visualRect(file_model().index(1, NameColumn)).center();
  // A point 5 px above the viewport's bottom edge, which must lie below the four rows for the
  // empty-area case.
  const QPoint belowRows(onSub.x(), viewport->height() - 5);
  ASSERT_FALSE(files->indexAt(belowRows).isValid());

  // Shift+F10 without a current item: the menu of what lies in the middle
  // of the view.
  KeypicView& keypics = dialog().keypicView();
  // With no current item, Shift+F10 hit tests the middle of the keypic view. That point is empty,
  // so the area menu shows.
  keypics.setCurrentIndex(QModelIndex());
  keypics.clearSelection();
  keypics.setFocus();
  ASSERT_FALSE(keypics.indexAt(keypics.viewport()->rect().center()).isValid());
  auto seen = answer_menu({});
  QTest::keyClick(&keypics, Qt::Key_F10, Qt::ShiftModifier);
  EXPECT_EQ(*seen, keypic_menu({"Properties"}));

  // From the keyboard: the current row's menu.
  files->setCurrentIndex(file_model().index(0, NameColumn));
  select_files({0});
  seen = answer_menu({});
  // A keyboard request with no position gets the current row's menu.
  QContextMenuEvent fromKeyboard(QContextMenuEvent::Keyboard, QPoint(-1, -1), QPoint(-1, -1));
  QApplication::sendEvent(files, &fromKeyboard);
  EXPECT_EQ(*seen, (Texts{"Open (default)", "-", "Delete", "-", "Properties"}));

  seen = answer_menu({});
  QContextMenuEvent onEmpty(QContextMenuEvent::Mouse, belowRows, viewport->mapToGlobal(belowRows));
  QApplication::sendEvent(viewport, &onEmpty);
  ASSERT_FALSE(seen->empty());
  EXPECT_EQ(seen->front(), "View >");

  // A right click selects the row under it, gets the row's menu and
  // carries out the chosen command.
  BusRecorder recorder;
  seen = answer_menu("Open");
  // The press selects sub first; the menu event at the same point then gets the row menu, and
  // choosing Open publishes sub.
  QTest::mouseClick(viewport, Qt::RightButton, {}, onSub);
  QContextMenuEvent onRow(QContextMenuEvent::Mouse, onSub, viewport->mapToGlobal(onSub));
  QApplication::sendEvent(viewport, &onRow);
  EXPECT_EQ(*seen, (Texts{"Open (default)", "-", "Delete", "-", "Properties"}));
  EXPECT_EQ(event_texts(recorder, "FolderOpen"), Texts{"FolderOpen=" + (folder_ / "sub").string()});

  // The folder tree and the log pane have no menu.
  const std::initializer_list<QAbstractScrollArea*> withoutMenus{&dialog().folderTree(), &dialog().logPane()};
  for (QAbstractScrollArea* area : withoutMenus) {
    QWidget* port = area->viewport();
    const QPoint middle = port->rect().center();
    QContextMenuEvent request(QContextMenuEvent::Mouse, middle, port->mapToGlobal(middle));
    EXPECT_FALSE(shows_a_window([&] { QApplication::sendEvent(port, &request); }));
  }
  // Calling the handler directly for the folder tree shows nothing either.
  EXPECT_FALSE(shows_a_window([&] { dialog().OnContextMenu(&dialog().folderTree(), QPoint(10, 10)); }));
}

TEST_F(ContextMenus, ARightClickShowsItsMenuOnReleaseSoThatTheRightButtonCanStillDrag) {
  show_window();
  KeypicView& keypics = dialog().keypicView();
  const QPoint empty = keypics.viewport()->rect().center();
  ASSERT_FALSE(keypics.indexAt(empty).isValid());
  const QPoint inWindow = keypics.viewport()->mapTo(&dialog(), empty);
  QWindow* window = dialog().windowHandle();

  // Window-level events go through the same routing as real input. The press alone must open
  // nothing.
  EXPECT_FALSE(shows_a_window([&] { QTest::mousePress(window, Qt::RightButton, {}, inWindow); }));
  const auto seen = answer_menu({});
  QTest::mouseRelease(window, Qt::RightButton, {}, inWindow);
  EXPECT_TRUE(wait_until([&] { return !seen->empty(); }));
  EXPECT_EQ(*seen, keypic_menu({"Properties"}));

  EXPECT_FALSE(shows_a_window([&] {
    QTest::mousePress(window, Qt::RightButton, {}, inWindow);
    // Moving more than the drag distance before release turns the gesture into a drag, so no menu
    // shows.
    QTest::mouseMove(window, inWindow + QPoint(QApplication::startDragDistance() + 5, 0));
    QTest::mouseRelease(window, Qt::RightButton, {}, inWindow + QPoint(QApplication::startDragDistance() + 5, 0));
    QCoreApplication::processEvents();
  }));
}

}  // namespace
}  // namespace morva::test
