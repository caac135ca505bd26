// The views follow the folder shown as another program changes it.

#include <gmock/gmock.h>

#include "drive_fixture.h"
#include "services/service_context.h"

namespace morva::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsSupersetOf;
using ::testing::Not;

// The fixture shows the canonical drive folder. It holds a subfolder "gone" and two files that the
// first test removes and renames.
class FollowedFolder : public DriveTest {
 protected:
  void SetUp() override {
    start_drive();
    // The expected call strings are built from this resolved path, so they match the paths the
    // views are given.
    drive_ = fs::canonical(home());
    // "gone" gets its own .keypics because a folder without one does not open, and
    // OnlyTheFolderShownIsFollowed has to open it.
    fs::create_directories(drive_ / "gone" / ".keypics");
    writeFile(drive_ / "old.txt", "x");
    writeFile(drive_ / "before.txt", "x");
    show(drive_);
  }

  // Opens the folder and waits until its views are filled.
  void show(const fs::path& folder) {
    // "SetFileViewRedraw true" is the last call of a listing. Counting it, rather than just
    // finding it, lets a later show wait for its own listing and not be fooled by an earlier one.
    const auto filled = [&] {
      const auto calls = window_->calls();
      return std::count(calls.begin(), calls.end(), "SetFileViewRedraw true");
    };
    const auto before = filled();
    rms::publish("FolderOpen", folder.string());
    ASSERT_TRUE(eventually([&] { return filled() > before; }));
  }

  std::string row_of(const fs::path& entry, bool folder = false) const {
    return "InsertFileItems " + entry.string() + (folder ? " folder" : " file");
  }

  fs::path drive_;
};

TEST_F(FollowedFolder, EntriesMadeRemovedAndRenamedElsewhereReachTheViews) {
  // Every call recorded up to here belongs to the first listing, so only the calls that come after
  // it count as followed changes.
  const std::size_t listed = window_->calls().size();
  writeFile(drive_ / "new.txt", "made by a sync client");
  // The unfinished temporary file must never reach the views, as the loop below checks.
  writeFile(drive_ / ".new.txt.Ab12Cd.morvatmp", "unfinished");
  fs::create_directory(drive_ / "made");
  fs::remove(drive_ / "old.txt");
  fs::rename(drive_ / "before.txt", drive_ / "after.txt");
  fs::remove_all(drive_ / "gone");

  // The test waits only on these two changes. It then expects the other changes to be among the
  // recorded calls as well.
  ASSERT_TRUE(wait_for_call("RemoveFileItem " + (drive_ / "gone").string()));
  ASSERT_TRUE(wait_for_call(row_of(drive_ / "after.txt")));
  const auto calls = window_->calls();
  const std::vector<std::string> followed(calls.begin() + static_cast<std::ptrdiff_t>(listed), calls.end());
  // A new folder gets both a row and a tree item. A removed folder is looked up in the tree and
  // then deleted from it.
  EXPECT_THAT(followed, IsSupersetOf({row_of(drive_ / "new.txt"), row_of(drive_ / "made", true),
                                      "EnsureTreeItem " + (drive_ / "made").string(),
                                      "RemoveFileItem " + (drive_ / "old.txt").string(),
                                      "RemoveFileItem " + (drive_ / "before.txt").string(),
                                      "FindTreeItem " + (drive_ / "gone").string()}));
  EXPECT_THAT(followed, Contains(HasSubstr("DeleteTreeItem")));
  for (const std::string& call : followed) {
    EXPECT_EQ(call.find("morvatmp"), std::string::npos) << call;
    // Each change is applied as a difference, so the file view is never cleared and filled again.
    EXPECT_EQ(call.find("ClearFileView"), std::string::npos) << "followed by difference, not relisted";
  }
}

TEST_F(FollowedFolder, KeypicsAddedAndRemovedElsewhereReachTheKeypicView) {
  const fs::path keypic = drive_ / ".keypics" / Keypic;
  // The keypic placed when the drive starts gets its icon first, so the calls that follow concern
  // only the copy and the removal.
  ASSERT_TRUE(wait_for_call("AddKeypicIcon 128x128 " + keypic.string() + " true"));

  const fs::path copy = drive_ / ".keypics" / "copy.ppm";
  // A copy under another name counts as a new keypic and gets its own icon.
  fs::copy_file(keypic, copy);
  EXPECT_TRUE(wait_for_call("AddKeypicIcon 128x128 " + copy.string() + " true"));
  fs::remove(keypic);
  EXPECT_TRUE(wait_for_call("RemoveKeypicItem " + keypic.string()));
}

TEST_F(FollowedFolder, OnlyTheFolderShownIsFollowed) {
  // Showing "gone" moves the following there, so changes made directly in drive_ must stop
  // reaching the views.
  show(drive_ / "gone");
  writeFile(drive_ / "elsewhere.txt", "x");
  writeFile(drive_ / "gone" / "here.txt", "x");
  // elsewhere.txt was written first. Waiting for here.txt's row gives its change time to arrive,
  // had it been followed.
  ASSERT_TRUE(wait_for_call(row_of(drive_ / "gone" / "here.txt")));
  EXPECT_FALSE(called(row_of(drive_ / "elsewhere.txt")));
}

}  // namespace
}  // namespace morva::test
