// Hostile requests and secrets: no path text on the bus makes a worker
// create, write or delete anything outside the drive, a deletion follows no
// link, and nothing is read through a link planted in the drive that leads
// out of it; a PIN shows neither in the log (verbose logging off) nor on
// standard error; a decrypted copy is readable by its owner only, whatever
// the umask, and replaces a link at its name instead of writing through it.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <functional>
#include <iostream>
#include <map>
#include <sstream>

#include "drive_fixture.h"
#include "engine/key_engine.h"
#include "services/decryption.h"

namespace morva::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string Nonce = "0123456789abcdefABCDEF0123456789";

mode_t mode_of(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

class HostilePathTest : public DriveTest {
 protected:
  // The test's folder outside the drive, with a drive-like folder "outside"
  // in it that a request could otherwise write to; "link" inside the
  // drive leads there.
  void SetUp() override {
    start_drive();
    fs::create_directories(home() / "sub" / ".keypics");
    for (const fs::path& folder : {temp_.path(), outside(), outside() / "deeper"}) {
      fs::create_directories(folder / ".keypics");
      writeFile(folder / "precious.txt", "keep me");
      writeNoisyPpm(folder / ".keypics" / Keypic, 48, 48, 3);
    }
    fs::create_directory_symlink(outside(), home() / "link");
    bind(home());
    bind(outside());  // so that only the drive's bounds stop an encryption there
    picture_ = outside_file("picture.ppm", "");
    writeNoisyPpm(picture_, 8, 8, 5);
    plain_ = outside_file("plain.txt", "plain words");
    encrypted_ = outside_file("encrypted.bin", Nonce + "ciphertext");
    plainFolder_ = outside_file("plain-folder/a.txt", "a").parent_path();
    encryptedFolder_ = outside_file("encrypted-folder/b.bin", Nonce + "b").parent_path();
  }

  fs::path outside() const { return temp_.path() / "outside"; }

  // Everything outside the drive: path -> size and hash of the content,
  // "dir" for a folder.
  std::map<std::string, std::string> outside_snapshot() const {
    std::map<std::string, std::string> entries;
    for (auto entry = fs::recursive_directory_iterator(temp_.path()); entry != fs::recursive_directory_iterator();
         ++entry) {
      if (entry->path() == home()) {
        entry.disable_recursion_pending();
        continue;
      }
      const std::string content = entry->is_directory() ? "" : readFile(entry->path());
      entries[entry->path().string()] =
          entry->is_directory() ? "dir"
                                : fmt::format("{} bytes #{:x}", content.size(), std::hash<std::string>{}(content));
    }
    return entries;
  }

  std::size_t refusals() const {
    return log_count("is not inside the drive") + log_count("is not a keypic of the drive") +
           log_count("is not in normal form");
  }

  fs::path picture_, plain_, encrypted_, plainFolder_, encryptedFolder_;
};

TEST_F(HostilePathTest, NoRequestReachesOutsideTheDrive) {
  // Folder texts, relative ones to the current directory (the home folder),
  // that all lead out of the drive.
  const std::vector<std::string> folders{"..",
                                         "../outside",
                                         "sub/../../outside",
                                         outside().string(),
                                         (home() / "link").string(),
                                         (home() / "link" / "deeper").string(),
                                         (home() / "sub" / ".." / ".." / "outside").string()};
  using Publish = std::function<void(const std::string& folder)>;
  const auto pair = [](const char* sourceTag, const fs::path& source, const char* destinationTag) {
    return [=](const std::string& folder) { publish_pair(sourceTag, source, destinationTag, folder); };
  };
  const std::vector<std::pair<const char*, Publish>> requests{
      {"FolderNew", [](const std::string& folder) { publish_pair("FolderNew1", folder, "FolderNew2", "made"); }},
      {"FolderOpen", [](const std::string& folder) { rms::publish("FolderOpen", folder); }},
      {"KeyPicCopy", pair("KeyPicCopySrc", picture_, "KeyPicCopyDst")},
      {"KeyPicDelete", [](const std::string& folder) { rms::publish("KeyPicDelete", folder + "/.keypics/key.ppm"); }},
      {"UnknownDelete", [](const std::string& folder) { rms::publish("UnknownDelete", folder + "/precious.txt"); }},
      {"EncryptUnknown file", pair("EncryptUnknownSrc", plain_, "EncryptUnknownDst")},
      {"EncryptUnknown folder", pair("EncryptUnknownSrc", plainFolder_, "EncryptUnknownDst")},
      {"EncryptFile", pair("EncryptFileSrc", plain_, "EncryptFileDst")},
      {"CopyUnknown file", pair("CopyUnknownSrc", encrypted_, "CopyUnknownDst")},
      {"CopyUnknown folder", pair("CopyUnknownSrc", encryptedFolder_, "CopyUnknownDst")},
      {"CopyFile", pair("CopyFileSrc", encrypted_, "CopyFileDst")},
  };
  // Entries to delete that are, or lie outside, the drive's bounds.
  const std::vector<std::pair<const char*, std::string>> deletions{
      {"UnknownDelete", ".."},
      {"UnknownDelete", "../outside"},
      {"UnknownDelete", "/"},
      {"UnknownDelete", home().string()},
      {"UnknownDelete", (home() / "..").string()},
      {"KeyPicDelete", "../outside/precious.txt"},
      {"KeyPicDelete", (home() / "sub" / "not-a-keypic").string()},
  };
  writeFile(home() / "sub" / "not-a-keypic", "stays");
  const auto before = outside_snapshot();

  for (const auto& [name, publish] : requests)
    for (const std::string& folder : folders) publish(folder);
  for (const auto& [tag, path] : deletions) rms::publish(tag, path);

  const std::size_t expected = requests.size() * folders.size() + deletions.size();
  EXPECT_TRUE(eventually([&] { return refusals() >= expected; }, 60s)) << refusals() << " of " << expected;
  EXPECT_EQ(outside_snapshot(), before);
  EXPECT_EQ(readFile(home() / "sub" / "not-a-keypic"), "stays");
  EXPECT_TRUE(fs::is_directory(home() / ".keypics"));
  EXPECT_THAT(window_->log_lines(), Not(Contains(HasSubstr("Opening "))));
  EXPECT_EQ(fs::current_path(), home());

  // A link inside the drive is removed as a link; where it led is left alone.
  rms::publish("UnknownDelete", (home() / "link").string());
  EXPECT_TRUE(eventually([&] { return !fs::is_symlink(home() / "link"); }));
  EXPECT_EQ(outside_snapshot(), before);
}

TEST_F(HostilePathTest, ADeletionFollowsNoLinkAndRemovesALinkAsALink) {
  // "up" leads to outside/deeper, so "up/.." is the folder outside.
  fs::create_directory(home() / "a");
  fs::create_directory_symlink(outside() / "deeper", home() / "a" / "up");
  fs::create_directory_symlink(outside() / "deeper", home() / ".keypics" / "up");
  writeFile(outside() / "victim.png", "a picture");
  // A link that stays inside is not followed on the way either.
  fs::create_directory_symlink(home() / "sub", home() / "a" / "across");
  writeFile(home() / "sub" / "stays.txt", "stays");
  const auto before = outside_snapshot();

  const std::vector<std::pair<const char*, std::string>> refused{
      {"UnknownDelete", (home() / "link").string() + "/"},
      {"UnknownDelete", (home() / "a" / "up" / ".." / "precious.txt").string()},
      {"UnknownDelete", (home() / "a" / "up" / "precious.txt").string()},
      {"UnknownDelete", (home() / "a" / "." / "up").string() + "/"},
      {"UnknownDelete", home().string() + "//link"},
      {"UnknownDelete", (home() / "a" / "across" / "stays.txt").string()},
      {"KeyPicDelete", ".keypics/up/../victim.png"},
      {"KeyPicDelete", (home() / ".keypics" / "up" / Keypic).string()},
  };
  for (const auto& [tag, path] : refused) rms::publish(tag, path);
  EXPECT_TRUE(wait_for_logs("nothing deleted", refused.size())) << log_count("nothing deleted");
  EXPECT_EQ(outside_snapshot(), before);
  EXPECT_EQ(log_count("is reached through the link " + (home() / "a" / "across").string()), 1u);
  EXPECT_EQ(readFile(home() / "sub" / "stays.txt"), "stays");
  for (const fs::path& link : {home() / "link", home() / "a" / "up", home() / ".keypics" / "up"})
    EXPECT_TRUE(fs::is_symlink(link)) << link;

  // A folder that holds a link goes with the link; where it led stays.
  rms::publish("UnknownDelete", (home() / "a").string());
  rms::publish("KeyPicDelete", (home() / ".keypics" / "up").string());
  EXPECT_TRUE(eventually([&] { return !fs::exists(fs::symlink_status(home() / ".keypics" / "up")); }));
  EXPECT_TRUE(eventually([&] { return !fs::exists(home() / "a"); }));
  EXPECT_EQ(outside_snapshot(), before);
  EXPECT_EQ(readFile(home() / "sub" / "stays.txt"), "stays");
}

// Deleting files and folders never reaches into a keypic store: a keypic
// goes only by its own deletion, from the keypic view.
TEST_F(HostilePathTest, AFileDeletionLeavesKeypicStoresAlone) {
  const fs::path keypic = home() / ".keypics" / Keypic;
  for (const fs::path& path : {keypic, keypic.parent_path()}) rms::publish("UnknownDelete", path.string());
  EXPECT_TRUE(wait_for_logs("lies in a keypic folder; keypics are deleted from the keypic view; nothing deleted", 2));
  EXPECT_TRUE(fs::exists(keypic));
}

// A file sealed with the drive's keys and moved out of the drive, with a
// link to it planted in the drive, and a link that stays inside.
class PlantedLinkTest : public HostilePathTest {
 protected:
  void SetUp() override {
    HostilePathTest::SetUp();
    fs::create_directories(home() / "sub" / ".keypics");
    fs::create_directories(home() / "tree" / ".keypics");
    publish_pair("EncryptUnknownSrc", outside_file("sealed.txt", "sealed words"), "EncryptUnknownDst", home());
    ASSERT_TRUE(wait_for_logs("... encrypt took "));
    fs::rename(home() / "sealed.txt", outside() / "sealed.txt");
    fs::create_symlink(outside() / "sealed.txt", home() / "sealed.txt");
    fs::create_symlink(outside() / "sealed.txt", home() / "tree" / "sealed.txt");
    fs::create_symlink(plain_, home() / "plain.txt");
    fs::copy_file(outside() / "sealed.txt", home() / "tree" / "kept.txt");
    fs::create_symlink("tree/kept.txt", home() / "alias.txt");
  }

  bool decrypts(const fs::path& file, const std::string& plain) {
    KeyEngine engine;
    return decrypt_file(*context_, file.string(), engine, std::nullopt) && engine.outputBuffer == plain;
  }

  bool refused(const fs::path& link) const {
    return log_count(fmt::format("ERROR: {} leads out of the drive", link.string())) > 0;
  }
};

TEST_F(PlantedLinkTest, NothingIsReadThroughALinkThatLeavesTheDrive) {
  const auto before = outside_snapshot();
  EXPECT_FALSE(decrypts(home() / "sealed.txt", "sealed words"));
  EXPECT_TRUE(eventually([&] { return refused(home() / "sealed.txt"); }));
  EXPECT_TRUE(decrypts(home() / "alias.txt", "sealed words"));

  publish_pair("CopyFileSrc", home() / "sealed.txt", "CopyFileDst", home() / "sub");
  publish_pair("CopyUnknownSrc", home() / "tree", "CopyUnknownDst", home() / "sub");
  publish_pair("EncryptUnknownSrc", home() / "plain.txt", "EncryptUnknownDst", home() / "sub");
  publish_pair("EncryptUnknownSrc", home() / "link", "EncryptUnknownDst", home() / "sub");
  for (const fs::path& link : {home() / "tree" / "sealed.txt", home() / "plain.txt", home() / "link"})
    EXPECT_TRUE(eventually([&] { return refused(link); })) << link;
  publish_pair("CopyFileSrc", home() / "alias.txt", "CopyFileDst", home() / "sub");
  ASSERT_TRUE(eventually([&] { return fs::exists(home() / "sub" / "alias.txt"); }));
  EXPECT_TRUE(decrypts(home() / "sub" / "alias.txt", "sealed words"));
  EXPECT_EQ(std::distance(fs::directory_iterator(home() / "sub"), fs::directory_iterator()), 2);  // alias, .keypics
  EXPECT_EQ(outside_snapshot(), before);
}

TEST_F(HostilePathTest, AFolderLinkThatLeavesTheDriveGetsNoTreeItem) {
  fs::create_directory_symlink("sub", home() / "inner-link");
  rms::publish("FolderOpen", home().string());
  ASSERT_TRUE(wait_for_call("SortFileView 0 false"));
  const fs::path drive = fs::canonical(home());
  EXPECT_TRUE(called(fmt::format("InsertFileItems {} folder", (drive / "link").string())));
  EXPECT_FALSE(called(fmt::format("EnsureTreeItem {}", (drive / "link").string())));
  EXPECT_TRUE(called(fmt::format("EnsureTreeItem {}", (drive / "inner-link").string())));
}

// Collects standard error while alive.
class StandardErrorCapture {
 public:
  StandardErrorCapture() : saved_(std::cerr.rdbuf(captured_.rdbuf())) {}
  ~StandardErrorCapture() { std::cerr.rdbuf(saved_); }
  StandardErrorCapture(const StandardErrorCapture&) = delete;
  StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;
  std::string text() const { return captured_.str(); }

 private:
  std::ostringstream captured_;
  std::streambuf* saved_;
};

TEST_F(DriveTest, APinShowsNeitherInTheLogWithoutVerboseLoggingNorOnStandardError) {
  const std::string pin = "Distinctive-pin-480213";
  StandardErrorCapture standardError;
  start_drive();
  context_->verboseLogging = false;
  const auto expiry = std::chrono::duration_cast<std::chrono::seconds>(MayFirst13h.time_since_epoch()) + 600s;
  rms::publish_group({rms::Event("KeyPicBind1", home().string()), rms::Event("KeyPicBind2", Keypic),
                      rms::Event("KeyPicBind3", pin), rms::Event("KeyPicBind4", std::int64_t{expiry.count()})});
  ASSERT_TRUE(eventually([&] { return find_binding(*context_, home().string(), true).found; }));

  // Every road the PIN takes: encryption, decryption to memory and to a
  // file, and the failures of each.
  publish_pair("EncryptUnknownSrc", outside_file("letter.txt", "dear diary"), "EncryptUnknownDst", home());
  ASSERT_TRUE(wait_for_logs("... encrypt took "));
  KeyEngine inMemory;
  EXPECT_TRUE(decrypt_file(*context_, (home() / "letter.txt").string(), inMemory, std::nullopt));
  KeyEngine toFile;
  EXPECT_TRUE(decrypt_file(*context_, (home() / "letter.txt").string(), toFile, (temp_.path() / "out.txt").string()));
  writeFile(home() / "forged.txt", Nonce + "not a real ciphertext at all");
  KeyEngine forged;
  EXPECT_FALSE(decrypt_file(*context_, (home() / "forged.txt").string(), forged, std::nullopt));
  fs::remove(home() / ".keypics" / Keypic);
  publish_pair("EncryptUnknownSrc", outside_file("second.txt", "x"), "EncryptUnknownDst", home());
  ASSERT_TRUE(wait_for_logs("QuorVane encrypt exception:"));
  context_.reset();  // every worker has ended before standard error is read

  const auto lines = window_->log_lines();
  EXPECT_THAT(lines, Contains(HasSubstr("Creating binding for PIN ******")));
  EXPECT_THAT(lines, Not(Contains(HasSubstr("Distinctive"))));
  EXPECT_THAT(standardError.text(), Not(HasSubstr("Distinctive")));
}

TEST_F(DriveTest, ADecryptedCopyIsOwnerOnlyWhateverTheUmaskAndNeverWritesThroughALink) {
  start_drive();
  bind(home());
  publish_pair("EncryptUnknownSrc", outside_file("note.txt", "the secret note"), "EncryptUnknownDst", home());
  ASSERT_TRUE(wait_for_logs("... encrypt took "));
  const fs::path privateFolder = temp_.path() / "private";
  fs::create_directory(privateFolder);
  const fs::path victim = outside_file("victim.txt", "not to be touched");
  fs::create_symlink(victim, privateFolder / "linked.txt");
  writeFile(privateFolder / "older.txt", "an older copy, readable by all");
  fs::permissions(privateFolder / "older.txt", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);

  const mode_t savedUmask = ::umask(0);
  for (const char* name : {"fresh.txt", "linked.txt", "older.txt"}) {
    KeyEngine engine;
    EXPECT_TRUE(decrypt_file(*context_, (home() / "note.txt").string(), engine, (privateFolder / name).string()));
    EXPECT_EQ(readFile(privateFolder / name), "the secret note") << name;
    EXPECT_EQ(mode_of(privateFolder / name), 0600u) << name;
  }
  ::umask(savedUmask);
  EXPECT_EQ(readFile(victim), "not to be touched");
  EXPECT_EQ(std::distance(fs::directory_iterator(privateFolder), fs::directory_iterator()), 3);
}

}  // namespace
}  // namespace morva::test
