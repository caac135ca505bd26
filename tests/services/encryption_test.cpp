/*
 * Tests encrypting files and folders dropped into the drive and decrypting them back, both through
 * bus events and through decrypt_file directly. Each test starts the services with a keypic,
 * usually binds the home folder, publishes a source/destination pair and waits for the workers'
 * log lines or window calls. The checks cover the output size for each cipher setting, the hex
 * nonce at the start of the output, the kept last-write time, ".keypics" in each folder that is
 * made, and the key-pool setting being read at each file. They also cover refusals and failures:
 * no binding, a folder put into itself, a link loop, a missing keypic or source, and a decryption
 * onto its own input.
 */
#include <gmock/gmock.h>
#include <sys/stat.h>

#include "drive_fixture.h"
#include "engine/key_engine.h"
#include "services/decryption.h"
#include "services/service_context.h"

namespace morva::test {
namespace {

using ::testing::HasSubstr;

// True when the file holds at least 48 bytes and its first 32 are hex digits; 48 is also the
// smallest overhead below, so under setting 0 even an empty plaintext passes.
bool starts_with_nonce(const fs::path& file) {
  const std::string bytes = readFile(file);
  // The cast is needed because passing a negative char to isxdigit is undefined.
  const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  return bytes.size() >= 48 && std::all_of(bytes.begin(), bytes.begin() + 32, hex);
}

// One value of the encryption setting and the number of bytes it adds; for example, setting 2
// turns the 5000-byte plaintext into 5112 bytes.
struct CipherCase {
  std::int32_t encryption;
  std::size_t overhead;  // bytes the cipher adds to the plaintext
};

class DroppedFileTest : public DriveTest, public ::testing::WithParamInterface<CipherCase> {};

TEST_P(DroppedFileTest, ArrivesEncryptedWithItsNameAndTimeAndDecryptsBack) {
  start_drive();
  bind(home());
  // Set after the binding and before the publish; the worker reads the setting for this file.
  context_->encryption = GetParam().encryption;
  const std::string plaintext = patternBytes(5000, 3);
  const fs::path source = outside_file("report.txt", plaintext);
  const fs::path output = home() / "report.txt";

  publish_pair("EncryptUnknownSrc", source, "EncryptUnknownDst", home());
  ASSERT_TRUE(wait_for_call("InsertFileItem " + output.string() + " file"));

  EXPECT_EQ(fs::file_size(output), plaintext.size() + GetParam().overhead);
  EXPECT_TRUE(starts_with_nonce(output));
  EXPECT_EQ(fs::last_write_time(output), fs::last_write_time(source));
  // Encryption leaves the source file as it was.
  EXPECT_EQ(readFile(source), plaintext);
  EXPECT_TRUE(wait_for_logs("Encrypting " + source.string() + "..."));
  // The 16 comes from the fixture's TestKeys, which replaces the pool size for the test.
  EXPECT_TRUE(wait_for_logs("... decode,hash,harvest(of 16 keys) took "));
  EXPECT_TRUE(wait_for_logs("... encrypt took "));

  const fs::path plainCopy = temp_.path() / "opened.txt";
  KeyEngine toFile;
  ASSERT_TRUE(decrypt_file(*context_, output.string(), toFile, plainCopy.string()));
  EXPECT_EQ(readFile(plainCopy), plaintext);
  // The decrypted copy gets owner read and write only, with no other permission bits.
  EXPECT_EQ(fs::status(plainCopy).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  KeyEngine inMemory;
  // With no output path, the plaintext stays in outputBuffer and no file is written.
  ASSERT_TRUE(decrypt_file(*context_, output.string(), inMemory, std::nullopt));
  EXPECT_EQ(inMemory.outputBuffer, plaintext);
  // The count is 2 because both decryptions above log a start line and a timing line.
  EXPECT_TRUE(wait_for_logs("Decrypting " + output.string() + "...", 2));
  EXPECT_TRUE(wait_for_logs("... decrypt took ", 2));
}

INSTANTIATE_TEST_SUITE_P(Ciphers, DroppedFileTest,
                         ::testing::Values(CipherCase{0, 48}, CipherCase{1, 64}, CipherCase{2, 112}));

TEST_F(DriveTest, TheKeysToHarvestFollowTheSettingAtEachFile) {
  start_drive();
  bind(home());
  publish_pair("EncryptUnknownSrc", outside_file("a", "first"), "EncryptUnknownDst", home());
  ASSERT_TRUE(wait_for_logs("... encrypt took "));
  // Changed only after the first file is done, so each file sees exactly one of the two values.
  keyPoolSize = 8;
  publish_pair("EncryptUnknownSrc", outside_file("b", "second"), "EncryptUnknownDst", home());
  ASSERT_TRUE(wait_for_logs("... encrypt took ", 2));
  // One line for each size shows that the pool size is read at each file, not once at the start.
  EXPECT_EQ(log_count("harvest(of 16 keys)"), 1u);
  EXPECT_EQ(log_count("harvest(of 8 keys)"), 1u);
}

TEST_F(DriveTest, ADroppedTreeArrivesWithKeypicsInEveryFolder) {
  start_drive();
  bind(home());
  const fs::path a = outside_file("tree/a.txt", "alpha");
  const fs::path b = outside_file("tree/b.txt", "beta");
  fs::create_directory(a.parent_path() / "empty");

  publish_pair("EncryptUnknownSrc", a.parent_path(), "EncryptUnknownDst", home());
  // Two timing lines mean both a.txt and b.txt have been encrypted.
  ASSERT_TRUE(wait_for_logs("... encrypt took ", 2));
  const fs::path tree = home() / "tree";
  ASSERT_TRUE(eventually([&] { return fs::exists(tree / "empty" / ".keypics"); }));
  EXPECT_TRUE(fs::is_directory(tree / ".keypics"));
  // Waited for, since b.txt and its time may still be settling after its timing line is logged.
  EXPECT_TRUE(eventually(
      [&] { return fs::exists(tree / "b.txt") && fs::last_write_time(tree / "b.txt") == fs::last_write_time(b); }));
  EXPECT_TRUE(starts_with_nonce(tree / "a.txt"));
  EXPECT_TRUE(starts_with_nonce(tree / "b.txt"));
  EXPECT_TRUE(called("InsertFileItem " + tree.string() + " folder"));
  // The window is told about the dropped folder only, not about the files inside it.
  EXPECT_FALSE(called("InsertFileItem " + (tree / "a.txt").string() + " file"));  // not the folder shown
}

TEST_F(DriveTest, WithoutABindingTheTreeIsMadeAndEveryFileSaysSo) {
  start_drive();
  const fs::path a = outside_file("tree/a.txt", "alpha");
  const fs::path b = outside_file("tree/sub/b.txt", "beta");

  publish_pair("EncryptUnknownSrc", a.parent_path(), "EncryptUnknownDst", home());
  for (const fs::path& file : {a, b})
    EXPECT_TRUE(wait_for_logs("ERROR: no valid binding available on encrypt of '" + file.string() + "'"));
  // The folders and their .keypics are still made without a binding; only the files are skipped,
  // each with its own error.
  EXPECT_TRUE(fs::is_directory(home() / "tree" / "sub" / ".keypics"));
  EXPECT_FALSE(fs::exists(home() / "tree" / "a.txt"));
}

TEST_F(DriveTest, AFolderIsNeverPutIntoItself) {
  start_drive();
  bind(home());
  const fs::path x = home() / "X";
  fs::create_directories(x / "Y" / ".keypics");
  fs::create_directories(x / ".keypics");
  writeFile(x / "inside.txt", "stays as it is");

  // X goes once into its own subfolder Y and once into home, where it already is; Y is copied into
  // itself twice, which explains the count of 2 below.
  for (const fs::path& destination : {x / "Y", home()}) {
    publish_pair("EncryptUnknownSrc", x, "EncryptUnknownDst", destination);
    publish_pair("CopyUnknownSrc", x / "Y", "CopyUnknownDst", x / "Y");
  }
  EXPECT_TRUE(wait_for_logs("ERROR: folder '" + x.string() + "' cannot go into '" + (x / "Y").string() + "'"));
  EXPECT_TRUE(wait_for_logs("ERROR: folder '" + x.string() + "' cannot go into '" + home().string() + "'"));
  EXPECT_TRUE(wait_for_logs("ERROR: folder '" + (x / "Y").string() + "' cannot go into", 2));
  EXPECT_FALSE(fs::exists(x / "Y" / "X"));
  EXPECT_FALSE(fs::exists(x / "Y" / "Y"));
  EXPECT_EQ(readFile(x / "inside.txt"), "stays as it is");
}

TEST_F(DriveTest, ALinkBackUpInsideADroppedFolderIsSkipped) {
  start_drive();
  bind(home());
  const fs::path a = outside_file("tree/a.txt", "alpha");
  // A link inside "tree" that points back at "tree"; it is skipped with an error while a.txt is
  // still encrypted.
  fs::create_directory_symlink(a.parent_path(), a.parent_path() / "loop");

  publish_pair("EncryptUnknownSrc", a.parent_path(), "EncryptUnknownDst", home());
  EXPECT_TRUE(wait_for_logs("ERROR: folder '" + (a.parent_path() / "loop").string() + "' leads back into"));
  ASSERT_TRUE(wait_for_logs("... encrypt took "));
  EXPECT_FALSE(fs::exists(home() / "tree" / "loop"));
}

TEST_F(DriveTest, AFailedEncryptionLeavesTheDriveFileOfThatNameIntact) {
  start_drive();
  bind(home());
  writeFile(home() / "doc.txt", "an earlier drive file");
  // Without the keypic the engine fails, and the earlier doc.txt must survive that failure.
  fs::remove(home() / ".keypics" / Keypic);

  publish_pair("EncryptUnknownSrc", outside_file("doc.txt", "new"), "EncryptUnknownDst", home());
  ASSERT_TRUE(wait_for_logs("QuorVane encrypt exception:File not found: "));
  EXPECT_EQ(readFile(home() / "doc.txt"), "an earlier drive file");
  // Only doc.txt and .keypics remain, so no temporary file was left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(home()), fs::directory_iterator()), 2);  // doc.txt, .keypics
}

TEST_F(DriveTest, ADriveFileDroppedOntoItsOwnFolderIsLeftAlone) {
  start_drive();
  bind(home());
  writeFile(home() / "doc.txt", "already encrypted");

  publish_pair("EncryptUnknownSrc", home() / "doc.txt", "EncryptUnknownDst", home());
  EXPECT_TRUE(wait_for_logs("ERROR: '" + (home() / "doc.txt").string() + "' is already in the drive"));
  EXPECT_EQ(readFile(home() / "doc.txt"), "already encrypted");
}

TEST_F(DriveTest, AMissingSourceFailsInTheEngine) {
  start_drive();
  bind(home());
  publish_pair("EncryptUnknownSrc", temp_.path() / "gone.txt", "EncryptUnknownDst", home());
  EXPECT_TRUE(wait_for_logs("QuorVane encrypt exception:"));
  EXPECT_FALSE(fs::exists(home() / "gone.txt"));
}

TEST_F(DriveTest, DecryptionFailuresReturnFalseWithTheirReason) {
  start_drive();
  writeFile(home() / "plain.txt", "never encrypted, long enough to be read as a file");
  KeyEngine unbound;
  // The name is relative; the third case shows it is the same file as home()/plain.txt.
  EXPECT_FALSE(decrypt_file(*context_, "plain.txt", unbound, std::nullopt));
  EXPECT_TRUE(wait_for_logs("ERROR: no valid binding available on decrypt of 'plain.txt'"));

  bind(home());
  KeyEngine plain;
  // With a binding, the next failure comes from the engine, because the file was never encrypted.
  EXPECT_FALSE(decrypt_file(*context_, "plain.txt", plain, std::nullopt));
  EXPECT_TRUE(wait_for_logs("QuorVane decrypt exception:"));

  KeyEngine ontoItself;
  // An output path equal to the input is refused before any write, so the file is unchanged.
  EXPECT_FALSE(decrypt_file(*context_, "plain.txt", ontoItself, (home() / "plain.txt").string()));
  EXPECT_TRUE(wait_for_logs("would replace the file itself"));
  EXPECT_EQ(readFile(home() / "plain.txt"), "never encrypted, long enough to be read as a file");
}

}  // namespace
}  // namespace morva::test
