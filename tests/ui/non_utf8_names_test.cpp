// Names that are not UTF-8: the views show them with U+FFFD in place of the
// bytes that are not, and every action takes the name's own bytes.

#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "test_pictures.h"
#include "ui/dialogs/velt_bind_dlg.h"
#include "ui/menus/context_menus.h"
#include "ui_fixture.h"

namespace morva::test {
namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

// Pairs of names that differ in one byte that is not UTF-8, and so show
// alike.
const std::string File8 = "caf\xe8.txt";
// File8 and File9 show as the same text, so any lookup by shown text could take the wrong one; the
// tests tell them apart by their bytes.
const std::string File9 = "caf\xe9.txt";
const std::string Folder8 = "d\xe8";
const std::string Folder9 = "d\xe9";
const std::string Keypic8 = "k\xe8.ppm";
const std::string Keypic9 = "k\xe9.ppm";

// Takes its argument by value so the caller's vector is left as it was; lists are compared sorted
// because the row order of names that show alike is not relied on.
Texts sorted(Texts texts) {
  std::sort(texts.begin(), texts.end());
  return texts;
}

// The home folder with two files, two drive folders and two keypics whose
// names show alike.
class NonUtf8Names : public UiTest {
 protected:
  void SetUp() override {
    make_drive_folder(Folder8);
    make_drive_folder(Folder9);
    writeFile(home() / File8, "eight");
    // The contents differ in length, so the size in the properties dialog tells the files apart:
    // 12 bytes for File9, 5 for File8.
    writeFile(home() / File9, "nine, longer");
    writeNoisyPpm(home() / ".keypics" / Keypic8, 24, 24, 1);
    writeNoisyPpm(home() / ".keypics" / Keypic9, 24, 24, 2);
    // Four rows are expected: the two files and the two folders.
    start_and_open_home(4);
    // Keypics are loaded apart from the file rows, so both must be listed before a test picks one.
    ASSERT_TRUE(wait_until([&] { return dialog().keypicView().count() == 2; })) << log_text();
    folder_ = fs::current_path();
  }

  FileView& files() const { return dialog().fileView(); }
  KeypicView& keypics() const { return dialog().keypicView(); }

  void select_file(const std::string& name) {
    QItemSelectionModel& selection = *files().currentView()->selectionModel();
    selection.clearSelection();
    const Texts names = files().names();
    // The row is found by bytes from names(), not by the shown text; a name that is absent gives
    // names.size(), which the ASSERT_LT rejects.
    const auto row = static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
    ASSERT_LT(row, file_rows());
    // The whole row is selected, so the menu command sees it as the selected entry.
    selection.select(file_model().index(row, NameColumn), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }

  void select_keypic(const std::string& name) {
    keypics().clearSelection();
    const Texts names = keypics().names();
    const auto row = static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
    ASSERT_LT(row, keypics().count());
    keypics().item(row)->setSelected(true);
  }

  // Runs the command and reads the texts of the properties dialog that it
  // opens, then closes it.
  std::map<std::string, std::string> properties_of(MenuPlace place, int command) {
    // The map is held by a shared pointer so that the copied handler and this method fill and read
    // the same map.
    auto fields = std::make_shared<std::map<std::string, std::string>>();
    when_modal([fields](QWidget* modal) {
      for (const QLineEdit* edit : modal->findChildren<QLineEdit*>())
        (*fields)[edit->objectName().toStdString()] = edit->text().toStdString();
      // Rejecting ends the modal dialog, so OnMenuCommand returns and the fields can be read.
      static_cast<QDialog*>(modal)->reject();
    });
    dialog().OnMenuCommand(place, command);
    return *fields;
  }

  void delete_confirmed(MenuPlace place, int command) {
    // The delete question is answered with OK so that the command goes on to the worker.
    when_modal([](QWidget* modal) { qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Ok)->click(); });
    dialog().OnMenuCommand(place, command);
  }

  fs::path folder_;
};

TEST_F(NonUtf8Names, ViewsShowReplacementCharactersAndKeepEachNamesBytes) {
  EXPECT_EQ(sorted(files().names()), sorted({File8, File9, Folder8, Folder9}));
  // Each pair shows one text, so each shown name is expected twice.
  EXPECT_EQ(sorted(column_texts(NameColumn)), sorted({"caf\uFFFD.txt", "caf\uFFFD.txt", "d\uFFFD", "d\uFFFD"}));
  EXPECT_EQ(sorted(keypics().names()), sorted({Keypic8, Keypic9}));
  EXPECT_EQ(keypic_names(), (Texts{"k\uFFFD.ppm", "k\uFFFD.ppm"}));

  FolderTree& tree = dialog().folderTree();
  ASSERT_EQ(tree.rootItem()->childCount(), 2);
  Texts relative;
  for (int child = 0; child < 2; ++child) {
    EXPECT_EQ(tree.rootItem()->child(child)->text(0), QString("d\uFFFD"));
    relative.push_back(tree.relativePath(tree.rootItem()->child(child)).string());
  }
  EXPECT_EQ(sorted(relative), sorted({Folder8, Folder9}));
  // The tree item looked up by the path with Folder9's bytes gives back Folder9, not its
  // look-alike.
  EXPECT_EQ(tree.relativePath(tree.itemOf(dialog().FindTreeItem(folder_ / Folder9))), Folder9);

  // The workers' removals take the row of that name and no other.
  dialog().RemoveFileItem(folder_ / File9);
  // Keypics live in the folder's .keypics subfolder, so the removal path includes it.
  dialog().RemoveKeypicItem(folder_ / ".keypics" / Keypic9);
  EXPECT_EQ(sorted(files().names()), sorted({File8, Folder8, Folder9}));
  EXPECT_EQ(keypics().names(), Texts{Keypic8});
}

TEST_F(NonUtf8Names, CommandsOnARowActOnItsOwnEntry) {
  select_file(File9);
  const std::map<std::string, std::string> one = properties_of(MenuPlace::FileRow, file_row::Properties);
  EXPECT_EQ(one.at("nameEdit"), "caf\uFFFD.txt");
  // 12 bytes matches "nine, longer", so the dialog read File9, not File8.
  EXPECT_EQ(one.at("sizeEdit"), "12 bytes");

  delete_confirmed(MenuPlace::FileRow, file_row::Delete);
  EXPECT_TRUE(wait_until([&] { return !fs::exists(folder_ / File9); })) << log_text();
  EXPECT_TRUE(fs::exists(folder_ / File8));
  // Three rows remain: File8 and both folders.
  EXPECT_TRUE(wait_until([&] { return file_rows() == 3; })) << log_text();
  EXPECT_EQ(sorted(files().names()), sorted({File8, Folder8, Folder9}));
  // The log pane names it as it can.
  EXPECT_TRUE(wait_for_log("Deleting file (OR folder) " + folder_.string() + "/caf\uFFFD.txt")) << log_text();

  select_keypic(Keypic8);
  delete_confirmed(MenuPlace::KeypicRow, keypic_row::Delete);
  EXPECT_TRUE(wait_until([&] { return !fs::exists(folder_ / ".keypics" / Keypic8); })) << log_text();
  EXPECT_TRUE(fs::exists(folder_ / ".keypics" / Keypic9));
  // The worker deletes the keypic, so its row goes only later and the view must be waited for.
  EXPECT_TRUE(wait_until([&] { return keypics().names() == Texts{Keypic9}; })) << log_text();

  select_keypic(Keypic9);
  std::string bound;
  when_modal([&bound](QWidget* modal) {
    // The dynamic_cast throws std::bad_cast if some other dialog is modal, which fails the test.
    auto& binding = dynamic_cast<veltBindDlg&>(*modal);
    bound = binding.keypicName;
    binding.reject();
  });
  dialog().OnMenuCommand(MenuPlace::KeypicRow, keypic_row::Pin);
  // The binding dialog receives the keypic's own bytes, not the shown text.
  EXPECT_EQ(bound, Keypic9);
}

TEST_F(NonUtf8Names, SelectingAFoldersTreeItemOpensThatFolder) {
  FolderTree& tree = dialog().folderTree();
  tree.setCurrentItem(tree.itemOf(dialog().FindTreeItem(folder_ / Folder9)));
  // Making the item current opens the folder, and the change of directory follows later, hence the
  // wait.
  EXPECT_TRUE(wait_until([&] { return fs::current_path() == folder_ / Folder9; })) << log_text();
  EXPECT_EQ(dialog().windowTitle(), "MORVA\u2122 Drive: [d\uFFFD]");
}

}  // namespace
}  // namespace morva::test
