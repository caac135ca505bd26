#include "services/handed_out_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "drive_fixture.h"
#include "engine/key_engine.h"
#include "services/decryption.h"
#include "services/file_engine.h"
#include "services/hand_out_folder.h"
#include "services/service_context.h"

namespace morva::test {
namespace {

mode_t mode_of(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

fs::path manifest_of(const fs::path& folder) {
  fs::path manifest = folder;
  return manifest += ".manifest";
}

// An edit that keeps the size and the write time: only the contents tell.
void edit_in_place(const fs::path& file, char replacement) {
  const auto written = fs::last_write_time(file);
  std::string bytes = readFile(file);
  bytes[0] = replacement;
  writeFile(file, bytes);
  fs::last_write_time(file, written);
}

TEST(HandOutFolder, IsPrivateAndTakenOverOnlyOnceItsProgramIsGone) {
  TempDir temp;
  ::umask(0);
  const fs::path source = temp.path() / "stored.txt";
  writeFile(source, "stored bytes");
  fs::path path;
  {
    HandOutFolder folder(temp.path(), "open");
    path = folder.path();
    EXPECT_TRUE(is_hand_out_folder_name(path.filename().string())) << path;
    EXPECT_EQ(mode_of(path), 0700u);
    folder.list("stored.txt", HandOutKind::OpenedCopy, source.string(), FileSettings{2, 3, 2048});
    folder.save_manifest();
    EXPECT_EQ(mode_of(manifest_of(path)), 0600u);
    writeFile(path / "stored.txt", "plain bytes");
    folder.record_handed_out();
    // Held by this program: another one's start-up leaves it alone.
    EXPECT_EQ(HandOutFolder::take_over(path), nullptr);
  }
  // The program ended without cleaning up, as a killed one does.
  const std::unique_ptr<HandOutFolder> taken = HandOutFolder::take_over(path);
  ASSERT_TRUE(taken);
  ASSERT_EQ(taken->entries().size(), 1u);
  const HandedOutEntry& copy = taken->entries()[0];
  EXPECT_EQ(copy.name, "stored.txt");
  EXPECT_EQ(copy.kind, HandOutKind::OpenedCopy);
  EXPECT_EQ(copy.source, source.string());
  EXPECT_EQ(copy.stored, state_of_file(source));
  ASSERT_TRUE(copy.storedStamp);
  EXPECT_EQ(copy.storedStamp->size, 12u);
  struct stat status {};
  ASSERT_EQ(::stat(source.c_str(), &status), 0);
  EXPECT_EQ(copy.storedStamp->inode, status.st_ino);
  EXPECT_EQ(copy.settings, (FileSettings{2, 3, 2048}));
  ASSERT_TRUE(copy.handedOut);
  EXPECT_EQ(copy.handedOut->size, 11u);
  const std::string asHandedOut = readFile(path / "stored.txt");
  edit_in_place(path / "stored.txt", 'P');
  EXPECT_EQ(taken->remove_if_as_handed_out(copy), CopyCondition::Changed);
  EXPECT_TRUE(fs::exists(path / "stored.txt"));
  writeFile(path / "stored.txt", asHandedOut);
  EXPECT_EQ(taken->remove_if_as_handed_out(copy), CopyCondition::AsHandedOut);
  EXPECT_FALSE(fs::exists(path / "stored.txt"));
}

TEST(HandOutFolder, NamesOfOtherThingsAreNotHandOutFolders) {
  for (const char* name : {"open-AbC123", "drag-000000"}) EXPECT_TRUE(is_hand_out_folder_name(name)) << name;
  for (const char* name : {"open-AbC12", "open-AbC1234", "copy-AbC123", "open-AbC.23", "plan.txt", "drag-"})
    EXPECT_FALSE(is_hand_out_folder_name(name)) << name;
}

class HandedOutFilesTest : public DriveTest {
 protected:
  void SetUp() override {
    start_drive();
    fs::create_directory(privateFolder_, temp_.path());
    fs::permissions(privateFolder_, fs::perms::owner_all);
  }

  // Encrypts a file into the home folder as a drop does.
  fs::path drive_file(const std::string& name, const std::string& plain) {
    const fs::path output = home() / name;
    // A later version, dropped again, is let replace the drive's.
    if (fs::exists(output)) window_->answer_conflicts({{ConflictChoice::Replace, false}});
    publish_pair("EncryptUnknownSrc", outside_file(name, plain), "EncryptUnknownDst", home());
    EXPECT_TRUE(wait_for_logs("... encrypt took ", ++encryptions_));
    return output;
  }

  // Another version of a drive file arrives as a sync client brings it:
  // written under another name and renamed over the file.
  void new_version(const fs::path& driveFile, const std::string& plain) {
    const fs::path arriving = drive_file("arriving-" + driveFile.filename().string(), plain);
    fs::rename(arriving, driveFile);
  }

  std::string decrypted(const fs::path& driveFile) {
    KeyEngine engine;
    EXPECT_TRUE(decrypt_file(*context_, driveFile.string(), engine, std::nullopt));
    return engine.outputBuffer;
  }

  // Opens a drive file as the window does, into a folder of `files`; as an
  // earlier run did, without the settings, when `recordSettings` is false.
  fs::path open_copy(HandedOutFiles& files, const fs::path& driveFile, bool recordSettings = true) {
    files.use_folder(privateFolder_);
    HandOutFolder& folder = files.new_folder("open");
    folder.list(driveFile.filename(), HandOutKind::OpenedCopy, driveFile.string(),
                recordSettings ? std::optional(current_file_settings(*context_)) : std::nullopt);
    folder.save_manifest();
    const fs::path copy = folder.path() / driveFile.filename();
    KeyEngine engine;
    EXPECT_TRUE(decrypt_file(*context_, driveFile.string(), engine, copy.string()));
    folder.record_handed_out();
    return copy;
  }

  // Everything in the private folder, relative to it.
  std::vector<fs::path> private_contents() const {
    std::vector<fs::path> found;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(privateFolder_))
      found.push_back(fs::relative(entry.path(), privateFolder_));
    std::sort(found.begin(), found.end());
    return found;
  }

  // Ends the run as the window does, answering every question with
  // `answer`; the notices told.
  std::vector<std::string> return_all(const SaveBackQuestion& answer) {
    std::vector<std::string> told;
    context_->handedOut.return_all(*context_, answer, [&](const std::string& text) { told.push_back(text); });
    return told;
  }

  const fs::path privateFolder_ = temp_.path() / "private";
  std::size_t encryptions_ = 0;
};

TEST_F(HandedOutFilesTest, AtStartUpUnchangedLeftoversGoAndChangesStay) {
  bind(home());
  const fs::path kept = drive_file("kept.txt", "to be edited");
  const fs::path plain = drive_file("plain.txt", "left as it was");
  const fs::path outside = temp_.path() / "outside-target";
  fs::create_directories(outside / "sub");
  writeFile(outside / "sub" / "x.txt", "not the program's");

  fs::path changedCopy, unchangedCopy, foreignFolder, dragFolder, heldCopy;
  HandedOutFiles running;  // another program that still runs
  heldCopy = open_copy(running, plain);
  {
    HandedOutFiles killed;  // a run that ended without cleaning up
    changedCopy = open_copy(killed, kept);
    edit_in_place(changedCopy, 'T');
    unchangedCopy = open_copy(killed, plain);
    const fs::path withForeignFile = open_copy(killed, plain);
    foreignFolder = withForeignFile.parent_path();
    writeFile(foreignFolder / "plain.txt~", "an editor's backup");

    HandOutFolder& drag = killed.new_folder("drag");
    dragFolder = drag.path();
    drag.list("tree", HandOutKind::DraggedFolder, (home() / "tree").string());
    drag.list("tree/a.txt", HandOutKind::DraggedFile, (home() / "tree" / "a.txt").string());
    drag.list("tree/b.txt", HandOutKind::DraggedFile, (home() / "tree" / "b.txt").string());
    drag.list("sub", HandOutKind::DraggedFolder, (home() / "sub").string());
    drag.list("sub/x.txt", HandOutKind::DraggedFile, (home() / "sub" / "x.txt").string());
    drag.list("never.txt", HandOutKind::DraggedFile, (home() / "never.txt").string());
    drag.save_manifest();
    fs::create_directories(dragFolder / "tree");
    fs::create_directory(dragFolder / "sub");
    writeFile(dragFolder / "tree" / "a.txt", "alpha");
    writeFile(dragFolder / "tree" / "b.txt", "beta");
    writeFile(dragFolder / "sub" / "x.txt", "drag copy");
    drag.record_handed_out();
    // Written after the record: never handed out.
    writeFile(dragFolder / "never.txt", "cut short");
    writeFile(dragFolder / "tree" / "b.txt", "beta, edited by the receiver");
    // A link put in place of a listed folder is not followed.
    fs::remove_all(dragFolder / "sub");
    fs::create_directory_symlink(outside, dragFolder / "sub");
  }
  writeFile(privateFolder_ / "loose.txt", "not listed anywhere");

  context_->handedOut.use_folder(privateFolder_);
  context_->handedOut.take_over_leftovers();

  EXPECT_FALSE(fs::exists(unchangedCopy.parent_path()));
  EXPECT_FALSE(fs::exists(manifest_of(unchangedCopy.parent_path())));
  EXPECT_TRUE(wait_for_logs(
      fmt::format("Removed handed-out files {} left by an earlier run", unchangedCopy.parent_path().string())));
  EXPECT_TRUE(fs::exists(changedCopy));
  EXPECT_TRUE(
      wait_for_logs(fmt::format("Kept changed copy {} of {}: it is offered back into the drive when the "
                                "program ends",
                                changedCopy.string(), kept.string())));
  EXPECT_FALSE(fs::exists(foreignFolder / "plain.txt"));
  EXPECT_EQ(readFile(foreignFolder / "plain.txt~"), "an editor's backup");
  EXPECT_TRUE(
      wait_for_logs(fmt::format("Kept {}: it holds files that the program did not put there", foreignFolder.string())));
  EXPECT_EQ(readFile(dragFolder / "tree" / "b.txt"), "beta, edited by the receiver");
  EXPECT_FALSE(fs::exists(dragFolder / "tree" / "a.txt"));
  EXPECT_FALSE(fs::exists(dragFolder / "never.txt"));
  EXPECT_TRUE(
      wait_for_logs(fmt::format("Kept changed copy {} of {}: a dragged-out file is not saved back",
                                (dragFolder / "tree" / "b.txt").string(), (home() / "tree" / "b.txt").string())));
  EXPECT_EQ(readFile(outside / "sub" / "x.txt"), "not the program's");
  EXPECT_TRUE(fs::is_symlink(dragFolder / "sub"));
  // What is not the program's, or still in use, stays.
  EXPECT_EQ(readFile(heldCopy), "left as it was");
  EXPECT_EQ(readFile(privateFolder_ / "loose.txt"), "not listed anywhere");
}

TEST_F(HandedOutFilesTest, AtTheEndAChangedCopyIsOfferedBackAndKeptUnlessSaved) {
  bind(home());
  const fs::path saved = drive_file("saved.txt", "first draft");
  const fs::path declined = drive_file("declined.txt", "first draft");
  const fs::path overtaken = drive_file("overtaken.txt", "first draft");
  const fs::path untouched = drive_file("untouched.txt", "first draft");
  const std::string declinedStored = readFile(declined);

  HandedOutFiles& files = context_->handedOut;
  const fs::path savedCopy = open_copy(files, saved);
  const fs::path declinedCopy = open_copy(files, declined);
  const fs::path overtakenCopy = open_copy(files, overtaken);
  const fs::path untouchedCopy = open_copy(files, untouched);
  for (const fs::path& copy : {savedCopy, declinedCopy, overtakenCopy}) edit_in_place(copy, 'F');
  // Another version reached the drive after the copy was made.
  new_version(overtaken, "second draft");

  std::vector<std::string> asked;
  const std::vector<std::string> told = return_all([&](const fs::path& copy, const std::string& source) {
    asked.push_back(source);
    return copy != declinedCopy;
  });

  EXPECT_EQ(asked, (std::vector<std::string>{saved.string(), declined.string(), overtaken.string()}));
  EXPECT_EQ(decrypted(saved), "First draft");
  EXPECT_EQ(readFile(declined), declinedStored);
  EXPECT_TRUE(wait_for_logs(
      fmt::format("Kept changed copy {} of {}: not saved back", declinedCopy.string(), declined.string())));
  // Both versions are kept: the drive's own, and the changes beside it.
  const fs::path beside = home() / "overtaken (2).txt";
  EXPECT_EQ(decrypted(overtaken), "second draft");
  EXPECT_EQ(decrypted(beside), "First draft");
  EXPECT_TRUE(wait_for_logs(fmt::format(
      "Saved changed copy {} of {} beside it as {}: its drive file changed since it was opened",
      overtakenCopy.string(), overtaken.string(), beside.string())));
  EXPECT_EQ(told, std::vector<std::string>{"overtaken.txt changed in the drive while it was open here. Both versions "
                                           "are kept: your changes are saved beside it as overtaken (2).txt."});
  std::vector<fs::path> left{declinedCopy.parent_path(), declinedCopy, manifest_of(declinedCopy.parent_path())};
  for (fs::path& path : left) path = fs::relative(path, privateFolder_);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(private_contents(), left);

  // Without a valid binding nothing is asked; the copies stay for another time.
  set_time(MayFirst13h + std::chrono::hours(1));
  return_all([&](const fs::path&, const std::string&) { return true; });
  EXPECT_EQ(asked.size(), 3u);
  EXPECT_TRUE(wait_for_logs(fmt::format("Kept changed copy {} of {}: no valid binding for its drive folder",
                                        declinedCopy.string(), declined.string())));
  EXPECT_EQ(private_contents(), left);
}

// The question may stay open for long, and the encryption takes its time:
// the drive file is looked at once more right before it is replaced.
TEST_F(HandedOutFilesTest, AVersionThatArrivesWhileTheQuestionIsOpenIsKeptBesideTheChanges) {
  bind(home());
  const fs::path notes = drive_file("notes.txt", "version A");
  // A file that takes the first free name is left alone too.
  writeFile(home() / "notes (2).txt", "not a version of notes.txt");
  const fs::path copy = open_copy(context_->handedOut, notes);
  writeFile(copy, "version A, edited here");

  const std::vector<std::string> told = return_all([&](const fs::path&, const std::string&) {
    // A sync client brings version B meanwhile.
    new_version(notes, "version B");
    return true;
  });

  EXPECT_EQ(decrypted(notes), "version B");
  EXPECT_EQ(readFile(home() / "notes (2).txt"), "not a version of notes.txt");
  EXPECT_EQ(decrypted(home() / "notes (3).txt"), "version A, edited here");
  EXPECT_EQ(told.size(), 1u);
  EXPECT_FALSE(fs::exists(copy));
  // Nothing unfinished is left in the drive.
  for (const fs::directory_entry& entry : fs::directory_iterator(home()))
    EXPECT_FALSE(entry.path().filename().string().ends_with(".morvatmp")) << entry.path();
}

// Another file of the user's put in the copy's place, as a link, is never
// encrypted over the drive file: before the question or while it is open.
TEST_F(HandedOutFilesTest, ALinkInTheCopysPlaceIsNotFollowed) {
  bind(home());
  const fs::path other = outside_file("other.txt", "another file of the user's");
  const fs::path before = drive_file("before.txt", "stored before");
  const fs::path during = drive_file("during.txt", "stored during");
  const std::string beforeStored = readFile(before);
  const std::string duringStored = readFile(during);
  const fs::path beforeCopy = open_copy(context_->handedOut, before);
  const fs::path duringCopy = open_copy(context_->handedOut, during);
  fs::remove(beforeCopy);
  fs::create_symlink(other, beforeCopy);
  writeFile(duringCopy, "edited");

  std::vector<std::string> asked;
  return_all([&](const fs::path& copy, const std::string& source) {
    asked.push_back(source);
    fs::remove(copy);
    fs::create_symlink(other, copy);
    return true;
  });

  EXPECT_EQ(asked, std::vector<std::string>{during.string()});
  EXPECT_EQ(readFile(before), beforeStored);
  EXPECT_EQ(readFile(during), duringStored);
  EXPECT_EQ(readFile(other), "another file of the user's");
  for (const fs::path& copy : {beforeCopy, duringCopy}) {
    EXPECT_TRUE(fs::is_symlink(copy));
    EXPECT_TRUE(wait_for_logs(fmt::format("Kept changed copy {} of {}: it is no longer a regular file", copy.string(),
                                          (home() / copy.filename()).string())));
  }
}

// A change is saved with the cipher, harvest mode and keys the file was
// opened with, whatever the Expert settings say by then; a copy listed by
// an earlier run, which did not record them, takes those of the moment.
TEST_F(HandedOutFilesTest, ChangesAreSavedWithTheSettingsTheFileWasOpenedWith) {
  bind(home());
  const FileSettings opening{0, 0, TestKeys};  // AES256, lowxor
  const FileSettings later{1, 4, TestKeys};    // XChaCha20Poly1305, colorcode
  const auto use = [&](const FileSettings& settings) {
    context_->encryption = settings.encryption;
    context_->harvestMode = settings.harvestMode;
  };
  use(opening);
  const fs::path recorded = drive_file("recorded.txt", "opened under AES");
  const fs::path unrecorded = drive_file("unrecorded.txt", "opened by an earlier run");
  const fs::path recordedCopy = open_copy(context_->handedOut, recorded);
  const fs::path unrecordedCopy = open_copy(context_->handedOut, unrecorded, false);
  writeFile(recordedCopy, "changed under AES");
  writeFile(unrecordedCopy, "changed under the settings of the moment");

  use(later);
  return_all([](const fs::path&, const std::string&) { return true; });

  EXPECT_EQ(decrypted(unrecorded), "changed under the settings of the moment");
  use(opening);
  EXPECT_EQ(decrypted(recorded), "changed under AES");
}

}  // namespace
}  // namespace morva::test
