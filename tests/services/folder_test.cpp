/*
 * Tests of the folder services, driven by events published on the bus. Opening a folder
 * (FolderOpen) lists its rows and tree items in a fixed order of window calls and leaves out
 * .keypics, unfinished .morvatmp files and a sync client's own entries. FolderNew1 with FolderNew2
 * creates a folder together with its .keypics, and UnknownDelete removes a whole subtree. The
 * services answer on their own time, so each test publishes its events and then waits on the
 * window's recorded calls or on log lines before it checks anything. Refusals are proven by the
 * ERROR lines they log and by what is left on disk.
 */
#include <gmock/gmock.h>

#include "drive_fixture.h"
#include "services/keypic_icon_workers.h"
#include "services/service_context.h"
#include "services/unfinished_files.h"

namespace morva::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsSupersetOf;
using ::testing::Not;

TEST_F(DriveTest, OpeningAFolderListsItsRowsSortedAndSkipsKeypicsAndUnfinishedFiles) {
  start_drive();
  const fs::path drive = fs::canonical(home());
  fs::create_directories(drive / "sub" / ".keypics");
  writeFile(drive / "file.bin", "x");
  writeFile(drive / ".file.bin.Ab12Cd.morvatmp", "unfinished");
  writeFile(drive / ".keypics" / ".k.ppm.Ab12Cd.morvatmp", "unfinished");
  fs::remove(drive / ".keypics" / Keypic);  // no icons in the way of the listing

  // The path goes through sub/.. so the opening must resolve it: the current path becomes the
  // canonical drive.
  rms::publish("FolderOpen", (home() / "sub" / "..").string());
  ASSERT_TRUE(wait_for_call("SetFileViewRedraw true"));
  EXPECT_EQ(fs::current_path(), drive);
  // With no keypic left, nothing is decoded.
  EXPECT_EQ(log_count("tag=KeyPicDecode"), 0u);
  EXPECT_TRUE(wait_for_logs("Opening " + drive.string()));

  std::vector<std::string> calls = window_->calls();
  ASSERT_GE(calls.size(), 5u);
  // A listing opens with the tree item, then clears the keypic view, turns redraw off and clears
  // the file view. It ends by reading the sort state, sorting and turning redraw back on.
  EXPECT_THAT(
      std::vector(calls.begin(), calls.begin() + 4),
      ElementsAre("EnsureTreeItem " + drive.string(), "ClearKeypicView", "SetFileViewRedraw false", "ClearFileView"));
  EXPECT_THAT(calls, IsSupersetOf({"InsertFileItems " + (drive / "file.bin").string() + " file",
                                   "EnsureTreeItem " + (drive / "sub").string(),
                                   "InsertFileItems " + (drive / "sub").string() + " folder"}));
  EXPECT_THAT(std::vector(calls.end() - 3, calls.end()),
              ElementsAre("GetSortState", "SortFileView 0 false", "SetFileViewRedraw true"));
  // No call names anything in .keypics or any unfinished file, including the .morvatmp file inside
  // .keypics.
  for (const std::string& call : calls) {
    EXPECT_EQ(call.find(".keypics"), std::string::npos) << call;
    EXPECT_EQ(call.find("morvatmp"), std::string::npos) << call;
  }
}

// A drive kept in a synced folder: the sync client's marker folder, its own
// files and its unfinished downloads are not drive files, and are not the
// program's to remove either; its conflict copies are drive files.
TEST_F(DriveTest, ASyncClientsOwnEntriesAreNeitherShownNorSweptAndItsConflictCopiesAreShown) {
  start_drive();
  const fs::path drive = fs::canonical(home());
  fs::remove(drive / ".keypics" / Keypic);  // no icons in the way of the listing
  const std::vector<fs::path> ownFiles{drive / ".stignore", drive / ".syncthing.plan.txt.tmp",
                                       drive / ".keypics" / ".syncthing.key.ppm.tmp"};
  const std::vector<fs::path> ownFolders{drive / ".stfolder", drive / ".stversions"};
  for (const fs::path& file : ownFiles) writeFile(file, "the sync client's");
  for (const fs::path& folder : ownFolders) fs::create_directory(folder);
  // A conflict copy is an ordinary drive file and must be listed.
  const fs::path conflict = drive / "plan.sync-conflict-20261213-234500-ABCDEFG.txt";
  writeFile(conflict, "a conflict copy");

  // The sweep is given a time an hour ahead. Any file it counted as unfinished would then be old
  // enough to remove, so the sync client's files surviving shows they are not counted.
  remove_unfinished_files(drive, file_stamp_now() + std::chrono::hours(1));
  rms::publish("FolderOpen", drive.string());
  ASSERT_TRUE(wait_for_call("SetFileViewRedraw true"));

  for (const fs::path& file : ownFiles) EXPECT_TRUE(fs::exists(file)) << file;
  EXPECT_EQ(log_count("tag=KeyPicDecode"), 0u);
  const std::vector<std::string> calls = window_->calls();
  EXPECT_THAT(calls, Contains("InsertFileItems " + conflict.string() + " file"));
  for (const std::string& call : calls) {
    // "/.st" covers .stignore, .stfolder and .stversions.
    EXPECT_EQ(call.find("/.st"), std::string::npos) << call;
    EXPECT_EQ(call.find(".syncthing"), std::string::npos) << call;
  }
}

// The refusal logs an ERROR, leaves the current folder at the drive and makes no window call at
// all.
TEST_F(DriveTest, AFolderWithoutKeypicsDoesNotOpen) {
  start_drive();
  fs::create_directory(home() / "plain");
  rms::publish("FolderOpen", (home() / "plain").string());
  EXPECT_TRUE(wait_for_logs("ERROR: attempted open of illegal folder " + (home() / "plain").string()));
  EXPECT_EQ(fs::current_path(), fs::canonical(home()));
  EXPECT_TRUE(window_->calls().empty());
}

TEST_F(DriveTest, KeypicsGetIconsOnceAndANonPictureStays) {
  start_drive();
  const fs::path drive = fs::canonical(home());
  const fs::path keypic = drive / ".keypics" / Keypic;
  const fs::path notAPicture = drive / ".keypics" / "notes.txt";
  writeFile(notAPicture, "not a picture");

  rms::publish("FolderOpen", drive.string());
  // A file that is not named as a picture is reported, and it stays on disk.
  EXPECT_TRUE(wait_for_logs("ERROR: '" + notAPicture.string() +
                            "' is not a picture (not named as a picture (.jpg, .jpeg, .png or .ppm)); the keypic '" +
                            notAPicture.string() + "' stays"));
  EXPECT_TRUE(fs::exists(notAPicture));
  EXPECT_TRUE(wait_for_call("AddKeypicIcon 128x128 " + keypic.string() + " true"));
  // The 200x200 keypic is scaled down to a 128x128 icon.
  EXPECT_TRUE(wait_for_logs("resizing 200x200 " + keypic.string() + " -> 128x128"));
  // An index of 0 means no icon is known, as the unknown name "other.ppm" shows below.
  ASSERT_TRUE(eventually([&] { return find_keypic_icon(*context_, Keypic) != 0; }));
  const std::int64_t index = find_keypic_icon(*context_, Keypic);
  EXPECT_EQ(find_keypic_icon(*context_, "other.ppm"), 0);

  // Opening the folder again reuses the stored icon by its index instead of making a new one.
  rms::publish("FolderOpen", drive.string());
  EXPECT_TRUE(wait_for_call(fmt::format("InsertKeypicItem {} {}", keypic.string(), index)));
  // The count runs only once no picture or icon work is still waiting, so a late second
  // AddKeypicIcon would be caught.
  EXPECT_TRUE(eventually([&] { return context_->pictureHandles.waiting() + context_->iconHandles.waiting() == 0; }));
  const auto calls = window_->calls();
  const auto addsIcon = [](const std::string& call) { return call.starts_with("AddKeypicIcon"); };
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), addsIcon), 1);
}

TEST_F(DriveTest, CreatingAFolderAddsItsRowAndTreeItem) {
  start_drive();
  const fs::path drive = fs::canonical(home());
  // Both creations log "Creating" and each ensures the tree item, so the count reaches 2.
  for (int time = 0; time < 2; ++time)  // the second time reuses the folder
    publish_pair("FolderNew1", drive, "FolderNew2", "Photos");
  ASSERT_TRUE(wait_for_logs("Creating " + (drive / "Photos").string() + " [and .keypics]", 2));
  ASSERT_TRUE(eventually([&] {
    const auto calls = window_->calls();
    return std::count(calls.begin(), calls.end(), "EnsureTreeItem " + (drive / "Photos").string()) == 2;
  }));
  EXPECT_TRUE(fs::is_directory(drive / "Photos" / ".keypics"));
  EXPECT_TRUE(called("InsertFileItem " + (drive / "Photos").string() + " folder"));
}

TEST_F(DriveTest, FolderNamesThatWouldLandElsewhereAreRefused) {
  start_drive();
  const fs::path drive = fs::canonical(home());
  // Each name would land somewhere other than a new child of the drive: the empty name, ".", "..",
  // ".keypics", a nested path and an absolute path outside the drive.
  const std::vector<std::string> names{"", ".", "..", ".keypics", "a/b", (temp_.path() / "escape").string()};
  // Both halves of a creation are published together as one group.
  for (const std::string& name : names)
    rms::publish_group({rms::Event("FolderNew1", drive.string()), rms::Event("FolderNew2", name)});
  for (const std::string& name : names) EXPECT_TRUE(wait_for_logs("ERROR: illegal folder name '" + name + "'"));
  EXPECT_FALSE(fs::exists(temp_.path() / "escape"));
  EXPECT_FALSE(fs::exists(drive / ".keypics" / ".keypics"));
  // No name got as far as being created.
  EXPECT_EQ(log_count("Creating "), 0u);
}

TEST_F(DriveTest, DeletingRemovesTheWholeSubtreeWithItsRowAndTreeItem) {
  start_drive();
  const fs::path drive = fs::canonical(home());
  fs::create_directories(drive / "old" / "deeper" / ".keypics");
  writeFile(drive / "old" / "deeper" / "f", "x");
  writeFile(drive / "gone.bin", "x");

  rms::publish("UnknownDelete", (drive / "old").string());
  rms::publish("UnknownDelete", (drive / "gone.bin").string());
  rms::publish("UnknownDelete", (drive / "never-there").string());
  // Even the path that never existed logs its deletion attempt.
  ASSERT_TRUE(wait_for_logs("Deleting file (OR folder) " + (drive / "never-there").string()));
  ASSERT_TRUE(wait_for_call("RemoveFileItem " + (drive / "gone.bin").string()));
  EXPECT_FALSE(fs::exists(drive / "old"));
  EXPECT_FALSE(fs::exists(drive / "gone.bin"));
  const auto calls = window_->calls();
  const auto find = std::find(calls.begin(), calls.end(), "FindTreeItem " + (drive / "old").string());
  ASSERT_NE(find, calls.end());
  EXPECT_EQ(*(find + 1), fmt::format("DeleteTreeItem {}", find - calls.begin() + 1));
  // A file has no tree item to look up, and a path that never existed has no row to remove.
  EXPECT_THAT(calls, Not(Contains("FindTreeItem " + (drive / "gone.bin").string())));
  EXPECT_THAT(calls, Not(Contains("RemoveFileItem " + (drive / "never-there").string())));
}

TEST_F(DriveTest, NothingOutsideTheDriveIsDeleted) {
  start_drive();
  const fs::path outside = outside_file("precious.txt", "keep me");
  // A file outside the drive, the drive root, its parent and "/" are each refused with "nothing
  // deleted".
  for (const fs::path& path : {outside, home(), home() / "..", fs::path("/")})
    rms::publish("UnknownDelete", path.string());
  EXPECT_TRUE(wait_for_logs("nothing deleted", 4));
  EXPECT_EQ(readFile(outside), "keep me");
  // The drive's own .keypics is still there, so the root was kept.
  EXPECT_TRUE(fs::is_directory(home() / ".keypics"));
}

}  // namespace
}  // namespace morva::test
