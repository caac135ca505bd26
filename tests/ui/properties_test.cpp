/*
 * Tests the Properties summaries and the dialogs that show them. The Properties fixture builds a
 * tree with known byte counts, and its tests check selection_properties (counts, common type,
 * location and total size of several entries), entry_properties for one entry,
 * properties_location, and the formatting by size_in_bytes_text and long_date_text.
 * PropertiesDialogs starts the window on a home drive and waits until both views list their
 * entries. dialog_of then arms a callback for the next modal dialog and runs a menu command. The
 * callback records the title, size and every QLineEdit's text and geometry, then rejects the
 * dialog.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <chrono>
#include <locale>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_pictures.h"
#include "ui/dialogs/dialog_units.h"
#include "ui/dialogs/entry_properties.h"
#include "ui/menus/context_menus.h"
#include "ui/views/file_dates.h"
#include "ui_fixture.h"

namespace morva::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using Texts = std::vector<std::string>;

// A folder of entries with known sizes:
//   box/         a.txt (3 bytes), b.txt (4 bytes), empty/
//   drive/       .keypics/k.ppm (6 bytes)
//   c.txt        5 bytes
//   d.txt        1234567 bytes
//   e.png        2 bytes
class Properties : public ::testing::Test {
 protected:
  // Runs before each test, so every case starts from this exact tree under a fresh temp_.
  void SetUp() override {
    fs::create_directories(folder() / "box" / "empty");
    writeFile(folder() / "box" / "a.txt", "abc");
    writeFile(folder() / "box" / "b.txt", "abcd");
    fs::create_directories(folder() / "drive" / ".keypics");
    writeFile(folder() / "drive" / ".keypics" / "k.ppm", "abcdef");
    writeFile(folder() / "c.txt", "abcde");
    writeFile(folder() / "d.txt", std::string(1234567, 'x'));
    writeFile(folder() / "e.png", "ab");
  }

  const fs::path& folder() const { return temp_.path(); }
  std::string in_folder(const std::string& name) const { return (folder() / name).string(); }

  TempDir temp_;
};

// Worked sums: box is itself plus empty, so 2 folders, and a.txt plus b.txt, so 2 files of 3+4=7
// bytes. box with c.txt adds 5 bytes to give 12. c.txt with d.txt gives 5+1234567=1,234,572.
// Listing the same names in reverse order must not change any field.
TEST_F(Properties, SelectionsCountFoldersWithTheirTreesAndFindTheCommonType) {
  const struct {
    Texts names;
    std::string counts;
    std::string type;
    std::string size;
  } cases[] = {
      // The folder counts itself.
      {{"box"}, "2 Files, 2 Folders", "All of type File folder", "7 bytes"},
      // ".keypics" is walked like any folder.
      {{"drive"}, "1 Files, 2 Folders", "All of type File folder", "6 bytes"},
      {{"box", "drive"}, "3 Files, 4 Folders", "All of type File folder", "13 bytes"},
      {{"box", "c.txt"}, "3 Files, 2 Folders", "Multiple Types", "12 bytes"},
      {{"c.txt", "box"}, "3 Files, 2 Folders", "Multiple Types", "12 bytes"},
      {{"c.txt", "d.txt"}, "2 Files, 0 Folders", "All of type " + type_name("text/plain"), "1,234,572 bytes"},
      {{"c.txt", "e.png"}, "2 Files, 0 Folders", "Multiple Types", "7 bytes"},
      {{"e.png"}, "1 Files, 0 Folders", "All of type " + type_name("image/png"), "2 bytes"},
  };
  // Location is checked for every case: all names share folder(), so it is always "All in" that
  // folder.
  for (const auto& c : cases) {
    const SelectionProperties properties = selection_properties(folder(), c.names);
    // Streaming the first name labels a failure with the case it came from.
    EXPECT_EQ(properties.counts, c.counts) << c.names.front();
    EXPECT_EQ(properties.type, c.type) << c.names.front();
    EXPECT_EQ(properties.location, "All in " + folder().string());
    EXPECT_EQ(properties.size, c.size) << c.names.front();
  }
}

TEST_F(Properties, KeypicsLieInTheFoldersKeypicFolderWhenThereIsOne) {
  // KeypicView moves into .keypics only where it exists: drive has one, box does not, so box stays
  // as given.
  EXPECT_EQ(properties_location(folder() / "drive", PropertiesKind::KeypicView), folder() / "drive" / ".keypics");
  EXPECT_EQ(properties_location(folder() / "drive", PropertiesKind::FileView), folder() / "drive");
  EXPECT_EQ(properties_location(folder() / "box", PropertiesKind::KeypicView), folder() / "box");
  const fs::path keypics = properties_location(folder() / "drive", PropertiesKind::KeypicView);
  // A selection made inside the keypic folder reports that folder, not its parent drive.
  EXPECT_EQ(selection_properties(keypics, {"k.ppm"}).location, "All in " + (folder() / "drive" / ".keypics").string());
}

TEST_F(Properties, OneEntryShowsItsTypeAndSizeWithSeparators) {
  // Thousands are grouped by commas every three digits; 999 and 0 get no separator.
  EXPECT_EQ(size_in_bytes_text(1234567), "1,234,567 bytes");
  EXPECT_EQ(size_in_bytes_text(999), "999 bytes");
  EXPECT_EQ(size_in_bytes_text(0), "0 bytes");

  const EntryProperties file = entry_properties(folder() / "d.txt");
  EXPECT_FALSE(file.isFolder);
  EXPECT_EQ(file.type, type_name("text/plain"));
  EXPECT_EQ(file.size, "1,234,567 bytes");
  EXPECT_EQ(file.modified, long_date_text(fs::last_write_time(folder() / "d.txt")));

  const EntryProperties box = entry_properties(folder() / "box");
  EXPECT_TRUE(box.isFolder);
  EXPECT_EQ(box.type, "File folder");
  // A folder's own size field is left empty; sizes of folder trees appear only in selection
  // summaries.
  EXPECT_EQ(box.size, "");
  EXPECT_FALSE(box.modified.empty());
}

TEST_F(Properties, AnEntryThatCannotBeReadShowsWhyInsteadOfItsFacts) {
  // The message carries the full path and the system's reason text for a missing file.
  const std::string missing = "Cannot read " + in_folder("gone.txt") + ": No such file or directory";
  const EntryProperties gone = entry_properties(folder() / "gone.txt");
  EXPECT_EQ(gone.type, missing);
  EXPECT_EQ(gone.size, missing);
  EXPECT_EQ(gone.modified, missing);

  // One unreadable name among readable ones replaces counts, type and size with its message, while
  // location still reads "All in" the folder.
  const SelectionProperties selection = selection_properties(folder(), {"c.txt", "gone.txt", "box"});
  EXPECT_EQ(selection.counts, missing);
  EXPECT_EQ(selection.type, missing);
  EXPECT_EQ(selection.size, missing);
  EXPECT_EQ(selection.location, "All in " + folder().string());
}

TEST_F(Properties, LongDatesAreLocalEnglishWithTheDayPaddedToTwoCharacters) {
  ::setenv("TZ", "EST5", 1);
  ::tzset();
  const struct {
    sys_time<milliseconds> time;
    const char* text;
  } cases[] = {
      {sys_days{2023y / 6 / 15} + 20h + 4min + 5s, "Thursday, June 15, 2023 03:04:05 PM"},
      // Two spaces after the month; midnight is 12 AM; fractions are cut.
      {sys_days{2023y / 6 / 5} + 5h + 999ms, "Monday, June  5, 2023 12:00:00 AM"},
      {sys_days{2000y / 1 / 1} + 17h, "Saturday, January  1, 2000 12:00:00 PM"},
  };
  // A default-constructed locale copies the current global one, so it can be put back once the
  // loop ends.
  const std::locale global;
  // The text must be the same whatever the global locale is.
  for (const char* name : {"C", "en_US.UTF-8"}) {
    try {
      std::locale::global(std::locale(name));
    } catch (const std::runtime_error&) {
      // A locale that the system lacks makes the constructor throw runtime_error, and that locale
      // is simply skipped.
      continue;  // not installed here
    }
    for (const auto& c : cases)
      EXPECT_EQ(long_date_text(file_clock::from_sys(c.time)), c.text) << "global locale " << name;
  }
  std::locale::global(global);
}

// The dialogs, opened from the context menus on the window.
class PropertiesDialogs : public UiTest {
 protected:
  // Whatever a dialog showed: fields and places are keyed by each line edit's object name.
  struct Seen {
    std::string title;
    std::map<std::string, std::string> fields;
    QSize size;
    std::map<std::string, QRect> places;
  };

  void SetUp() override {
    fs::create_directories(home() / ".keypics");
    // Waiting for k.ppm below shows that the keypic view has loaded this picture.
    writeNoisyPpm(home() / ".keypics" / "k.ppm", 24, 24);
    fs::create_directories(home() / "box" / "empty");
    writeFile(home() / "box" / "a.txt", "abc");
    writeFile(home() / "box" / "b.txt", "abcd");
    writeFile(home() / "big.txt", std::string(1234567, 'x'));
    start_and_open_home(2);
    ASSERT_TRUE(wait_until([&] { return keypic_names() == Texts{"k.ppm"}; })) << log_text();
    // The file view sorts big.txt before box, so rows 0 and 1 used by select_file are these two.
    ASSERT_TRUE(wait_until([&] { return column_texts(NameColumn) == Texts{"big.txt", "box"}; }));
    // Read after the window opened; locations shown by the dialogs are compared against this path.
    folder_ = fs::current_path();
  }

  // Runs the command and reads the dialog that it opens, then closes it.
  Seen dialog_of(MenuPlace place, int command) {
    // The lambda captures the shared pointer by value, so it and this function fill and read the
    // same Seen.
    auto seen = std::make_shared<Seen>();
    when_modal([seen](QWidget* modal) {
      seen->title = modal->windowTitle().toStdString();
      seen->size = modal->size();
      for (const QLineEdit* edit : modal->findChildren<QLineEdit*>()) {
        seen->fields[edit->objectName().toStdString()] = edit->text().toStdString();
        seen->places[edit->objectName().toStdString()] = edit->geometry();
      }
      // The dialog must render to a non-empty picture, not just exist.
      EXPECT_FALSE(modal->grab().isNull());
      // Rejects the dialog, closing it without accepting, so the menu command below can finish and
      // the fields can be returned.
      static_cast<QDialog*>(modal)->reject();
    });
    dialog().OnMenuCommand(place, command);
    return *seen;
  }

  void select_file(int row) {
    // ClearAndSelect with Rows replaces any earlier selection with the whole row.
    dialog().fileView().currentView()->selectionModel()->select(
        file_model().index(row, NameColumn), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }

  fs::path folder_;
};

TEST_F(PropertiesDialogs, OneFileFromTheFileView) {
  select_file(0);
  const Seen seen = dialog_of(MenuPlace::FileRow, file_row::Properties);
  EXPECT_EQ(seen.title, "big.txt Properties");
  EXPECT_EQ(seen.fields, (std::map<std::string, std::string>{
                             {"nameEdit", "big.txt"},
                             {"typeEdit", type_name("text/plain")},
                             {"locationEdit", folder_.string()},
                             {"sizeEdit", "1,234,567 bytes"},
                             {"modifiedEdit", long_date_text(fs::last_write_time(folder_ / "big.txt"))},
                         }));
  const DialogUnits units(dialog_font());
  // Sizes and places are given in dialog units and turned into pixels by DialogUnits from the
  // dialog's font, so they hold at any font size.
  EXPECT_EQ(seen.size, QSize(units.x(265), units.y(220)));
  EXPECT_EQ(seen.places.at("nameEdit"), units.rect(70, 15, 188, 14));
  EXPECT_EQ(seen.places.at("sizeEdit"), units.rect(70, 115, 188, 14));
  EXPECT_EQ(seen.places.at("modifiedEdit"), units.rect(70, 152, 188, 14));
}

TEST_F(PropertiesDialogs, AFolderOrSeveralRowsFromTheFileView) {
  select_file(1);
  const Seen folder = dialog_of(MenuPlace::FileRow, file_row::Properties);
  // A single folder uses the summary form, with ",..." after its name and counts in place of a
  // name field.
  EXPECT_EQ(folder.title, "box,... Properties");
  EXPECT_EQ(folder.fields, (std::map<std::string, std::string>{
                               {"countsEdit", "2 Files, 2 Folders"},
                               {"typeEdit", "All of type File folder"},
                               {"locationEdit", "All in " + folder_.string()},
                               {"sizeEdit", "7 bytes"},
                           }));
  const DialogUnits units(dialog_font());
  EXPECT_EQ(folder.places.at("countsEdit"), units.rect(70, 15, 188, 14));

  // The empty area's "Properties" takes every row.
  const Seen all = dialog_of(MenuPlace::FileArea, file_area::Properties);
  EXPECT_EQ(all.title, "big.txt,... Properties");
  EXPECT_EQ(all.fields.at("countsEdit"), "3 Files, 2 Folders");
  EXPECT_EQ(all.fields.at("typeEdit"), "Multiple Types");
  // Both rows: big.txt plus box gives 1234567+7=1,234,574 bytes, with 3 files and 2 folders.
  EXPECT_EQ(all.fields.at("sizeEdit"), "1,234,574 bytes");
}

TEST_F(PropertiesDialogs, KeypicsLieInTheKeypicFolder) {
  const std::string keypics = (folder_ / ".keypics").string();
  const std::string type = file_type("k.ppm").name;
  const Seen all = dialog_of(MenuPlace::KeypicArea, keypic_area::Properties);
  EXPECT_EQ(all.title, "k.ppm,... Properties");
  // Keypics are summarized in the .keypics folder, not the drive folder shown in the file view.
  EXPECT_EQ(all.fields.at("locationEdit"), "All in " + keypics);
  EXPECT_EQ(all.fields.at("typeEdit"), "All of type " + type);
  EXPECT_EQ(all.fields.at("countsEdit"), "1 Files, 0 Folders");

  dialog().keypicView().item(0)->setSelected(true);
  const Seen one = dialog_of(MenuPlace::KeypicRow, keypic_row::Properties);
  EXPECT_EQ(one.title, "k.ppm Properties");
  // A single keypic shows its bare location, without the "All in" prefix of a summary.
  EXPECT_EQ(one.fields.at("locationEdit"), keypics);
  EXPECT_EQ(one.fields.at("typeEdit"), type);
  EXPECT_EQ(one.fields.at("sizeEdit"), size_in_bytes_text(fs::file_size(folder_ / ".keypics" / "k.ppm")));
}

}  // namespace
}  // namespace morva::test
