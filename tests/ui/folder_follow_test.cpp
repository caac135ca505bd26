// The window follows the folder shown as other programs change it.

#include <gtest/gtest.h>

#include <QTreeWidgetItem>
#include <algorithm>
#include <string>
#include <vector>

#include "ui_fixture.h"

namespace morva::test {
namespace {

namespace fs = std::filesystem;

// Counts by name in the file view and among the direct children of the folder tree's root, so a
// duplicate shows as a count above one.
class FolderFollow : public UiTest {
 protected:
  int rows_named(const std::string& name) const {
    const std::vector<std::string> names = dialog().fileView().names();
    return static_cast<int>(std::count(names.begin(), names.end(), name));
  }

  int tree_children_named(const std::string& name) const {
    const QTreeWidgetItem* root = dialog().folderTree().rootItem();
    int count = 0;
    // Adds one for each direct child whose first column matches; deeper items are not counted.
    for (int child = 0; child < root->childCount(); ++child) count += root->child(child)->text(0).toStdString() == name;
    return count;
  }
};

TEST_F(FolderFollow, ABurstFromAnotherProgramComesInAsOneBatchAndGoesTheSameWay) {
  make_drive_folder(".");
  writeFile(home() / "kept.txt", "x");
  start_and_open_home(1);
  int insertions = 0;
  int removals = 0;
  // Counts model signals rather than rows, so batching is measured: 500 files written one by one
  // must arrive in at most two insertions.
  QObject::connect(&file_model(), &QAbstractItemModel::rowsInserted, [&] { ++insertions; });
  QObject::connect(&file_model(), &QAbstractItemModel::rowsRemoved, [&] { ++removals; });

  constexpr int Burst = 500;
  for (int file = 0; file < Burst; ++file) writeFile(home() / ("burst" + std::to_string(file)), "x");
  fs::create_directory(home() / "sub");
  // Burst + 2 covers the burst files, the sub folder and kept.txt.
  ASSERT_TRUE(wait_until([&] { return file_rows() == Burst + 2; })) << file_rows();
  EXPECT_LE(insertions, 2) << "one batch, or two when the burst straddles the gathering";
  EXPECT_TRUE(wait_until([&] { return tree_children_named("sub") == 1; }));

  for (int file = 0; file < Burst; ++file) fs::remove(home() / ("burst" + std::to_string(file)));
  fs::remove(home() / "sub");
  ASSERT_TRUE(wait_until([&] { return file_rows() == 1; })) << file_rows();
  // Removing the burst and the folder may take up to four removal signals before only kept.txt is
  // left.
  EXPECT_LE(removals, 4);
  EXPECT_TRUE(wait_until([&] { return tree_children_named("sub") == 0; }));
  EXPECT_EQ(dialog().fileView().names(), std::vector<std::string>{"kept.txt"});
}

TEST_F(FolderFollow, WhatTheProgramChangesItselfShowsOnce) {
  // A row to wait for, so that the listing is done before the changes.
  make_drive_folder(".");
  writeFile(home() / "listed", "x");
  start_and_open_home(1);
  const std::string current = fs::current_path().string();
  // Publishes a group of two events, for the current folder and for the name Photos; the Photos
  // row must then appear.
  rms::publish_group({rms::Event("FolderNew1", current), rms::Event("FolderNew2", "Photos")});
  ASSERT_TRUE(wait_until([&] { return rows_named("Photos") == 1; }));
  // Made after the folder: once its row shows, the folder's own change has
  // been followed too.
  writeFile(home() / "marker", "x");
  ASSERT_TRUE(wait_until([&] { return rows_named("marker") == 1; })) << log_text();
  EXPECT_EQ(rows_named("Photos"), 1);
  EXPECT_EQ(tree_children_named("Photos"), 1);
  // Three rows are expected: listed, Photos and marker, with no second row for Photos.
  EXPECT_EQ(file_rows(), 3);
}

}  // namespace
}  // namespace morva::test
