// What may never come into the drive by a drop, a copy or a new folder: a
// name of the drive's own temporary files, which the views hide and the
// next start removes, and anything inside a keypic folder, which only the
// keypic store fills.
#include <gmock/gmock.h>

#include "drive_fixture.h"
#include "services/drive_paths.h"

namespace morva::test {
namespace {

const std::string Nonce = "0123456789abcdefABCDEF0123456789";

std::vector<fs::path> store_names(const fs::path& store) {
  std::vector<fs::path> names;
  for (const auto& entry : fs::directory_iterator(store)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class DroppedKeypicFolderTest : public DriveTest, public ::testing::WithParamInterface<const char*> {};

// A folder that was once in a drive brings its keypic folder along; the
// drive's own keypic of the same name must not be written over.
TEST_P(DroppedKeypicFolderTest, LeavesTheDrivesKeypicFolderAlone) {
  const std::string way = GetParam();  // "Encrypt" or "Copy"
  start_drive();
  bind(home());
  const fs::path drivePhotos = home() / "Photos";
  fs::create_directories(drivePhotos / ".keypics");
  writeFile(drivePhotos / ".keypics" / "k.ppm", "the drive's keypic");
  const fs::path photos = outside_file("Photos/a.bin", Nonce + "a").parent_path();
  outside_file("Photos/.keypics/k.ppm", Nonce + "an outside keypic");
  outside_file("Photos/.keypics/other", Nonce + "another");

  publish_pair((way + "UnknownSrc").c_str(), photos, (way + "UnknownDst").c_str(), home());
  EXPECT_TRUE(wait_for_logs("Skipping keypic folder " + (photos / ".keypics").string() +
                            ": keypics come into the drive through the keypic view only"));
  // A later request of the same way has its turn after whatever the drop led to.
  const fs::path later = outside_file("later.bin", Nonce + "later");
  publish_pair((way + "UnknownSrc").c_str(), later, (way + "UnknownDst").c_str(), home());
  ASSERT_TRUE(eventually([&] { return fs::exists(home() / "later.bin") && fs::exists(drivePhotos / "a.bin"); }));
  EXPECT_EQ(readFile(drivePhotos / ".keypics" / "k.ppm"), "the drive's keypic");
  EXPECT_THAT(store_names(drivePhotos / ".keypics"), ::testing::ElementsAre("k.ppm"));
}

INSTANTIATE_TEST_SUITE_P(Ways, DroppedKeypicFolderTest, ::testing::Values("Encrypt", "Copy"));

TEST_F(DriveTest, NothingButAKeypicGoesIntoAKeypicFolder) {
  start_drive();
  bind(home());
  const fs::path store = home() / ".keypics";
  const fs::path plain = outside_file("a.txt", "plain");
  const fs::path encrypted = outside_file("e.bin", Nonce + "encrypted");
  const fs::path droppedStore = outside_file("old/.keypics/k.ppm", Nonce).parent_path();

  publish_pair("EncryptUnknownSrc", plain, "EncryptUnknownDst", store);
  publish_pair("CopyUnknownSrc", encrypted, "CopyUnknownDst", store);
  publish_pair("EncryptUnknownSrc", droppedStore, "EncryptUnknownDst", home());
  publish_pair("FolderNew1", store, "FolderNew2", "sub");
  const auto refused = [&](const fs::path& target, const char* consequence) {
    return target.string() + " lies in a keypic folder, which takes keypics only; " + consequence;
  };
  EXPECT_TRUE(wait_for_logs("ERROR: " + refused(store / "a.txt", "nothing encrypted")));
  EXPECT_TRUE(wait_for_logs("ERROR: " + refused(store / "e.bin", "nothing copied")));
  EXPECT_TRUE(wait_for_logs("ERROR: " + refused(store, "nothing created")));
  EXPECT_TRUE(wait_for_logs("ERROR: " + refused(store / "sub", "nothing created")));
  EXPECT_THAT(store_names(store), ::testing::ElementsAre(Keypic));
}

// A user's file may be named like one that a write of the drive leaves
// behind when it is cut short; taken in, it would be hidden from the views
// and removed by the next start, so every way in refuses it.
TEST_F(DriveTest, NoWayInTakesANameOfTheDrivesTemporaryFiles) {
  start_drive();
  bind(home());
  const fs::path thesis = outside_file(".thesis.backup.morvatmp", "my thesis");
  const fs::path copied = outside_file(".copied.backup.morvatmp", Nonce + "encrypted");
  const fs::path tree = outside_file("tree/.inner.backup.morvatmp", "inside a folder").parent_path();
  const fs::path folderNamedLikeOne = outside_file(".tree.Abc123.morvatmp/a.txt", "in it").parent_path();
  const fs::path picture = temp_.path() / ".k.backup.morvatmp";
  writeNoisyPpm(picture, 8, 8, 1);

  publish_pair("EncryptUnknownSrc", thesis, "EncryptUnknownDst", home());
  publish_pair("CopyUnknownSrc", copied, "CopyUnknownDst", home());
  publish_pair("EncryptUnknownSrc", tree, "EncryptUnknownDst", home());
  publish_pair("EncryptUnknownSrc", folderNamedLikeOne, "EncryptUnknownDst", home());
  publish_pair("KeyPicCopySrc", picture, "KeyPicCopyDst", home());
  publish_pair("FolderNew1", home(), "FolderNew2", ".new.backup.morvatmp");
  const auto refused = [](const fs::path& target, const char* consequence) {
    return "ERROR: " + target.string() + " is named like a temporary file of the drive; " + consequence;
  };
  EXPECT_TRUE(wait_for_logs(refused(home() / thesis.filename(), "nothing encrypted")));
  EXPECT_TRUE(wait_for_logs(refused(home() / copied.filename(), "nothing copied")));
  EXPECT_TRUE(wait_for_logs(refused(home() / "tree" / ".inner.backup.morvatmp", "nothing encrypted")));
  EXPECT_TRUE(wait_for_logs(refused(home() / folderNamedLikeOne.filename(), "nothing created")));
  EXPECT_TRUE(wait_for_logs(refused(home() / ".keypics" / picture.filename(), "nothing copied")));
  EXPECT_TRUE(wait_for_logs(refused(home() / ".new.backup.morvatmp", "nothing created")));
  for (auto entry = fs::recursive_directory_iterator(home()); entry != fs::recursive_directory_iterator(); ++entry)
    EXPECT_FALSE(is_temporary_file(entry->path())) << entry->path();
}

}  // namespace
}  // namespace morva::test
