/*
 * Tests the copy service, which brings files and folders that are already encrypted into the drive
 * without overwriting anything. A copy wipes its buffers before it releases them. Sources that do
 * not start like drive files are refused with a logged error and nothing is created. Accepted
 * files and folders arrive with their bytes, their last-write time and a ".keypics" folder in each
 * folder. Each test publishes a source/destination event pair on the bus and then waits for log
 * lines or window calls, because the copying runs on a worker.
 */
#include <gmock/gmock.h>

#include "drive_fixture.h"
#include "released_blocks.h"
#include "services/no_overwrite_copy.h"
#include "test_files.h"

namespace morva::test {
namespace {

// Thirty-two hex digits, the start a file must have to be copied; the refused cases cut it to 31
// digits to show that one short is not enough.
const std::string Nonce = "0123456789abcdefABCDEF0123456789";

// The copy pump carries keypics as well as drive files: its buffers are
// wiped before they go back.
TEST(NoOverwriteCopy, NoReleasedBlockHoldsTheCopiedBytes) {
  TempDir dir;
  const std::string bytes = patternBytes(300000, 17);  // within one read
  writeFile(dir / "keypic.ppm", bytes);
  {
    // The first 64 bytes of the file serve as the pattern that no freed block may still hold once
    // the copy is done.
    const ReleasedBlockWatch watch(std::string_view(bytes).substr(0, 64));
    copy_without_overwrite(dir / "keypic.ppm", dir / "copy.ppm");
    EXPECT_EQ(watch.blocksHoldingPattern(), 0u);
  }
  // The copy is read back only after the watch's scope ends, so the blocks this read allocates are
  // not counted.
  EXPECT_EQ(readFile(dir / "copy.ppm"), bytes);
}

// One source the copy must refuse; the refusal is logged with the kind, "file" or "folder", and
// the dropped path.
struct RefusedCase {
  const char* name;
  const char* file;  // path below the dropped entry's folder
  std::string bytes;
  bool dropFolder;  // drop the folder "f" rather than the file
};

class RefusedCopyTest : public DriveTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedCopyTest, IsNotCopiedAndNothingIsCreated) {
  start_drive();
  const RefusedCase& refused = GetParam();
  const fs::path file = outside_file(refused.file, refused.bytes);
  // Next to the bad entry the folder gets a file that does start with the nonce, so one bad entry
  // anywhere in a dropped folder refuses the whole folder.
  if (refused.dropFolder) outside_file("f/good", Nonce + "tail");
  const fs::path dropped = refused.dropFolder ? temp_.path() / "outside" / "f" : file;

  publish_pair("CopyUnknownSrc", dropped, "CopyUnknownDst", home());
  const std::string kind = refused.dropFolder ? "folder" : "file";
  EXPECT_TRUE(wait_for_logs("ERROR: " + kind + " '" + dropped.string() + "' NOT previously encrypted by MorvaDrive!"));
  EXPECT_EQ(std::distance(fs::directory_iterator(home()), fs::directory_iterator()), 1);  // .keypics only
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedCopyTest,
    ::testing::Values(RefusedCase{"PlainFile", "plain.txt", "hello, this is not encrypted at all......", false},
                      RefusedCase{"HexButShort", "short", Nonce.substr(0, 31), false},
                      RefusedCase{"HexThenADot", "dot", Nonce.substr(0, 31) + ".and more", false},
                      RefusedCase{"KeypicInsideFolder", "f/.keypics/k.ppm", "P6\n1 1\n255\nabc", true},
                      RefusedCase{"PlainFileDeepDown", "f/a/b/c.txt", "plain", true}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(DriveTest, EncryptedFilesAreCopiedWithTheirTimeAndNeverSilentlyOverwrite) {
  start_drive();
  const fs::path source = outside_file("copied.bin", Nonce + "whatever follows");
  publish_pair("CopyUnknownSrc", source, "CopyUnknownDst", home());
  const fs::path target = home() / "copied.bin";
  ASSERT_TRUE(wait_for_call("InsertFileItem " + target.string() + " file"));
  EXPECT_EQ(readFile(target), Nonce + "whatever follows");
  // outside_file moves the source's time a year back, so a copy stamped with the current time
  // would fail here.
  EXPECT_EQ(fs::last_write_time(target), fs::last_write_time(source));
  EXPECT_TRUE(wait_for_logs("Copying " + source.string() + "..."));
  EXPECT_TRUE(wait_for_logs("... copy took "));

  // Asked about, the question left unanswered: both are kept.
  writeFile(source, Nonce + "a different file of the same name");
  publish_pair("CopyUnknownSrc", source, "CopyUnknownDst", home());
  // The second source has the same name, so the window is asked; with no answer, the new file
  // takes the name "copied (2).bin" and the earlier one stays as it was.
  EXPECT_TRUE(wait_for_call("AskNameConflict " + target.string() + " " + source.string()));
  ASSERT_TRUE(wait_for_call("InsertFileItem " + (home() / "copied (2).bin").string() + " file"));
  EXPECT_EQ(readFile(target), Nonce + "whatever follows");
  EXPECT_EQ(readFile(home() / "copied (2).bin"), Nonce + "a different file of the same name");
  // The three entries are .keypics, copied.bin and copied (2).bin, so no temporary file is left.
  EXPECT_EQ(std::distance(fs::directory_iterator(home()), fs::directory_iterator()), 3);  // no leftovers
}

TEST_F(DriveTest, AnEncryptedFolderIsCopiedWithItsStructure) {
  start_drive();
  const fs::path a = outside_file("enc/a", Nonce);
  outside_file("enc/sub/b", Nonce + "b");
  fs::create_directories(a.parent_path() / ".keypics");
  // The source has .keypics only at its top; "sub" and "sub/empty" have none and must get one in
  // the copy.
  fs::create_directories(a.parent_path() / "sub" / "empty");

  publish_pair("CopyUnknownSrc", a.parent_path(), "CopyUnknownDst", home());
  const fs::path copy = home() / "enc";
  ASSERT_TRUE(eventually([&] { return fs::exists(copy / "sub" / "b") && fs::exists(copy / "a"); }));
  EXPECT_TRUE(eventually([&] { return fs::exists(copy / "sub" / "empty" / ".keypics"); }));
  EXPECT_TRUE(fs::is_directory(copy / ".keypics"));
  EXPECT_TRUE(fs::is_directory(copy / "sub" / ".keypics"));
  EXPECT_EQ(readFile(copy / "sub" / "b"), Nonce + "b");
  // The window is told about the top folder only, as a single folder item.
  EXPECT_TRUE(called("InsertFileItem " + copy.string() + " folder"));
}

}  // namespace
}  // namespace morva::test
