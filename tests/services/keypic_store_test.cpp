#include <gmock/gmock.h>

#include <future>
#include <optional>

#include "drive_fixture.h"
#include "permission_checks.h"
#include "services/keypic_pixel_supply.h"
#include "services/service_context.h"
#include "services/settings.h"

namespace morva::test {
namespace {

TEST_F(DriveTest, TheClipboardKeepsOneEntryPerKeypicAndPastesWhatItCounts) {
  start_drive();
  const fs::path keypic = home() / ".keypics" / Keypic;
  const fs::path target = home() / "X";
  fs::create_directories(target / ".keypics");

  rms::publish("KeyPicClipboardCopy", keypic.string());
  rms::publish("KeyPicClipboardCopy", keypic.string());
  ASSERT_TRUE(wait_for_logs("Adding to clipboard [keypic] " + keypic.string(), 2));
  EXPECT_TRUE(eventually([&] { return keypic_clipboard_size(*context_) == 1; }));

  rms::publish("KeyPicClipboardPaste", target.string());
  EXPECT_TRUE(wait_for_logs("Pasting 1 items from clipboard to " + target.string()));
  EXPECT_TRUE(eventually([&] { return fs::exists(target / ".keypics" / Keypic); }));
  EXPECT_TRUE(wait_for_call("AddKeypicIcon 128x128 " + keypic.string() + " false"));  // X is not shown
  EXPECT_EQ(readFile(target / ".keypics" / Keypic), readFile(keypic));

  rms::publish("KeyPicClipboardPaste", home().string());  // into its own folder: nothing to copy
  EXPECT_TRUE(wait_for_logs("Pasting 1 items from clipboard to " + home().string()));
  EXPECT_TRUE(wait_for_call("AddKeypicIcon 128x128 " + keypic.string() + " true"));

  rms::publish("KeyPicClipboardClear", "ignored");
  rms::publish("KeyPicClipboardClear");
  EXPECT_TRUE(wait_for_logs("Clearing 1 items from clipboard!"));
  EXPECT_TRUE(wait_for_logs("Clearing 0 items from clipboard!"));
  EXPECT_EQ(keypic_clipboard_size(*context_), 0u);
  EXPECT_EQ(log_count("ERROR"), 0u);
}

TEST_F(DriveTest, ADroppedPictureNeverReplacesAKeypicOfTheSameName) {
  start_drive();
  const fs::path keypic = home() / ".keypics" / Keypic;
  const std::string original = readFile(keypic);
  const fs::path newer = temp_.path() / "newer";
  fs::create_directory(newer);
  writeNoisyPpm(newer / Keypic, 160, 160, 9);  // pixels enough for the test's keys

  publish_pair("KeyPicCopySrc", newer / Keypic, "KeyPicCopyDst", home());
  publish_pair("KeyPicDecode", newer / Keypic, "KeyPicDecodeShadow", home());
  EXPECT_TRUE(wait_for_call("AddKeypicIcon 128x128 " + (newer / Keypic).string() + " true"));
  EXPECT_TRUE(wait_for_logs("Skipped " + (newer / Keypic).string() + ": keypic " + keypic.string() + " already exists"));
  EXPECT_EQ(readFile(keypic), original);
}

TEST_F(DriveTest, ABrokenPictureDroppedUnderAKeypicsNameLeavesTheKeypic) {
  start_drive();
  const fs::path keypic = home() / ".keypics" / Keypic;
  const std::string original = readFile(keypic);
  const fs::path broken = outside_file(Keypic, "P6\nbroken");

  publish_pair("KeyPicCopySrc", broken, "KeyPicCopyDst", home());
  publish_pair("KeyPicDecode", broken, "KeyPicDecodeShadow", home());
  EXPECT_TRUE(wait_for_logs("ERROR: '" + broken.string() +
                            "' is not a picture (damaged PPM (unreadable header)); the keypic '" + keypic.string() +
                            "' stays"));
  EXPECT_EQ(readFile(keypic), original);
  EXPECT_EQ(log_count("tag=KeyPicDelete"), 0u);
}

TEST_F(DriveTest, ABrokenPictureDroppedIntoTheStoreIsDeletedAgain) {
  start_drive();
  const fs::path broken = outside_file("broken.png", "not a png at all");
  const fs::path copy = home() / ".keypics" / "broken.png";

  publish_pair("KeyPicCopySrc", broken, "KeyPicCopyDst", home());
  publish_pair("KeyPicDecode", broken, "KeyPicDecodeShadow", home());
  EXPECT_TRUE(wait_for_logs("ERROR: '" + broken.string() + "' is not a picture (truncated PNG); the keypic '" +
                            copy.string() + "' is deleted"));
  EXPECT_TRUE(wait_for_logs("Deleting [keypic] " + copy.string()));
  EXPECT_TRUE(wait_for_call("RemoveKeypicItem " + copy.string()));
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_TRUE(fs::exists(broken));
}

// The deletion of a refused picture's copy waits for that copy, known by its
// identity: a good keypic that takes the name meanwhile stays.
TEST_F(DriveTest, ARefusedPictureDeletesOnlyTheCopyMadeOfIt) {
  context_ = make_context();
  context_->keypicArrivalWait = 1500ms;
  start_services(*context_, home().string());
  const fs::path broken = outside_file("late.png", "not a png at all");
  const fs::path keypic = home() / ".keypics" / "late.png";
  // Its copy has not come yet when the picture is refused.
  publish_pair("KeyPicDecode", broken, "KeyPicDecodeShadow", home());
  ASSERT_TRUE(wait_for_logs("Deleting [keypic] " + keypic.string()));
  writeNoisyPpm(keypic, 160, 160, 9);
  EXPECT_TRUE(wait_for_logs("ERROR: no copy of " + broken.string() + " was made as keypic " + keypic.string() +
                            " within 1500ms; nothing deleted"));
  EXPECT_TRUE(fs::exists(keypic));
  EXPECT_FALSE(called("RemoveKeypicItem " + keypic.string()));
}

// A keypic is the only copy of what every file of its folder needs: whatever
// keeps it from being shown, an opened folder or a paste never deletes it.
TEST_F(DriveTest, AKeypicInAStoreStaysWhateverKeepsItFromBeingShown) {
  const PermissionChecks asAnyUser;  // before the start, so that the workers have no way round
  start_drive();
  const fs::path store = fs::canonical(home()) / ".keypics";
  const fs::path locked = store / "locked.ppm";
  writeNoisyPpm(locked, 40, 40, 3);
  fs::permissions(locked, fs::perms::none);
  const std::string whole = readFile(store / Keypic);
  const fs::path halfWritten = store / "syncing.ppm";
  writeFile(halfWritten, whole.substr(0, whole.size() / 2));
  const fs::path notes = store / "notes.txt";
  writeFile(notes, "not a picture");
  const fs::path linked = store / "linked.png";  // a link to a picture kept elsewhere, being synced
  fs::create_symlink(outside_file("elsewhere.png", "half of a png"), linked);
  const fs::path other = home() / "X";
  fs::create_directories(other / ".keypics");

  rms::publish("FolderOpen", home().string());
  rms::publish("KeyPicClipboardCopy", notes.string());
  // The clipboard's workers are not ordered with each other.
  ASSERT_TRUE(eventually([&] { return context_->clipboardSize == 1; }));
  rms::publish("KeyPicClipboardPaste", other.string());
  const auto stays = [](const fs::path& picture, const fs::path& keypic, const std::string& why) {
    return "ERROR: '" + picture.string() + "' " + why + "; the keypic '" + keypic.string() + "' stays";
  };
  const std::string notNamed = "is not a picture (not named as a picture (.jpg, .jpeg, .png or .ppm))";
  EXPECT_TRUE(wait_for_logs(stays(locked, locked, "could not be read (Permission denied)")));
  EXPECT_TRUE(wait_for_logs(stays(halfWritten, halfWritten, "is not a picture (truncated PPM)")));
  EXPECT_TRUE(wait_for_logs(stays(notes, notes, notNamed)));
  EXPECT_TRUE(wait_for_logs(stays(linked, linked, "is not a picture (truncated PNG)")));
  EXPECT_TRUE(wait_for_logs(stays(notes, other / ".keypics" / "notes.txt", notNamed)));
  EXPECT_TRUE(wait_for_call("AddKeypicIcon 128x128 " + (store / Keypic).string() + " true"));
  for (const fs::path& keypic : {locked, halfWritten, notes, linked, other / ".keypics" / "notes.txt"})
    EXPECT_TRUE(eventually([&] { return fs::exists(keypic); })) << keypic;
  EXPECT_EQ(log_count("tag=KeyPicDelete"), 0u);
  fs::permissions(locked, fs::perms::owner_all);
}

// The keys offered for a picture too small for those asked: the most of the
// counts the Expert settings offer that it gives, else all it gives.
TEST(FittingKeyPoolSize, IsTheLargestCountThePictureGivesOrAllOfThem) {
  ServiceContext context;
  context.harvestMode = 0;  // lowxor: a key for every 1536 pixels
  const struct {
    std::uint64_t pixels;
    std::optional<std::int32_t> fitting;
  } cases[] = {
      {1536 * 5000, 4096}, {1536 * 3000, 2048}, {1536 * 1100, 1024},
      {1024 * 768, 0},  // a 1024 x 768 photo: 512 keys
      {16 * 16, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(fitting_key_pool_size(context, c.pixels), c.fitting) << c.pixels;
}

// A picture that cannot give the keys the file operations harvest is refused
// as it is dropped, not at the first encryption; with "ALL available" it
// serves as long as it gives a key.
TEST_F(DriveTest, ADroppedPictureTooSmallForTheKeysIsRefusedAtOnce) {
  start_drive();
  const fs::path small = outside_file("small.ppm", "");
  writeNoisyPpm(small, 40, 40, 5);  // 1600 pixels: 1 lowxor key
  const fs::path copy = home() / ".keypics" / "small.ppm";

  publish_pair("KeyPicCopySrc", small, "KeyPicCopyDst", home());
  publish_pair("KeyPicDecode", small, "KeyPicDecodeShadow", home());
  EXPECT_TRUE(wait_for_logs("ERROR: '" + small.string() +
                            "' has too few pixels for 16 keys (its 1600 pixels give 1 lowxor keys); the keypic '" +
                            copy.string() + "' is deleted"));
  EXPECT_TRUE(wait_for_call("RemoveKeypicItem " + copy.string()));
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_FALSE(called("AddKeypicIcon 128x128 " + small.string() + " true"));

  keyPoolSize = 0;
  publish_pair("KeyPicCopySrc", small, "KeyPicCopyDst", home());
  publish_pair("KeyPicDecode", small, "KeyPicDecodeShadow", home());
  EXPECT_TRUE(wait_for_call("AddKeypicIcon 128x128 " + small.string() + " true"));
  EXPECT_TRUE(eventually([&] { return fs::exists(copy); }));
}

TEST_F(DriveTest, ADroppedPictureThatCannotBeReadLeavesItsCopyAlone) {
  const PermissionChecks asAnyUser;
  start_drive();
  const fs::path locked = temp_.path() / "locked.ppm";
  writeNoisyPpm(locked, 40, 40, 3);
  fs::permissions(locked, fs::perms::none);

  publish_pair("KeyPicCopySrc", locked, "KeyPicCopyDst", home());
  publish_pair("KeyPicDecode", locked, "KeyPicDecodeShadow", home());
  EXPECT_TRUE(wait_for_logs("ERROR: '" + locked.string() + "' could not be read (Permission denied); the keypic '" +
                            (home() / ".keypics" / "locked.ppm").string() + "' stays"));
  EXPECT_EQ(log_count("tag=KeyPicDelete"), 0u);
  fs::permissions(locked, fs::perms::owner_all);
}

TEST_F(DriveTest, AKeypicThatNeverArrivesIsGivenUpAfterTheWait) {
  context_ = make_context();
  context_->keypicArrivalWait = 1500ms;
  start_services(*context_, home().string());
  const fs::path missing = home() / ".keypics" / "never.ppm";
  rms::publish("KeyPicDelete", missing.string());
  EXPECT_TRUE(wait_for_logs("ERROR: keypic " + missing.string() + " did not appear within 1500ms; nothing deleted"));

  // A keypic that arrives while the worker waits is deleted.
  rms::publish("KeyPicDelete", (home() / ".keypics" / "late.ppm").string());
  ASSERT_TRUE(wait_for_logs("Deleting [keypic] " + (home() / ".keypics" / "late.ppm").string()));
  writeFile(home() / ".keypics" / "late.ppm", "late");
  EXPECT_TRUE(wait_for_call("RemoveKeypicItem " + (home() / ".keypics" / "late.ppm").string()));
}

TEST_F(DriveTest, StoppingTheServicesEndsTheWaitForAKeypicAtOnce) {
  start_drive();  // the default wait is far longer than this test
  rms::publish("KeyPicDelete", (home() / ".keypics" / "never.ppm").string());
  ASSERT_TRUE(wait_for_logs("Deleting [keypic] "));
  const auto start = std::chrono::steady_clock::now();
  context_.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ(log_count("did not appear"), 0u);
}

}  // namespace
}  // namespace morva::test
