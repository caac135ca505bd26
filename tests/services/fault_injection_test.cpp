// Writes that fail part-way, as on a disk that fills up: encryption,
// decryption and copying, in the engine, on the command line and in the
// drive's workers, report the failure, leave no partial or temporary file,
// and keep an earlier file of the target's name as it was.
#include <sys/wait.h>

#include <cstdio>

#include "drive_fixture.h"
#include "engine_helpers.h"
#include "file_size_limit.h"
#include "services/decryption.h"

namespace morva::test {
namespace {

// Written at the target before each cut write, and expected unchanged afterwards.
const std::string Earlier = "an earlier file of that name";

// Where a write is cut, as the size the output may reach: before its first
// byte, inside the nonce text, in the middle, one byte short of the end.
std::vector<rlim_t> cut_points(std::uintmax_t outputSize) { return {0, 10, outputSize / 2, outputSize - 1}; }

// The names are sorted so that the comparisons do not depend on directory order.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct KeyedCase {
  const char* cipher;  // "-c" letters
  // Each cipher runs twice, once in this process and once through the command-line tool.
  bool commandLine;    // through morvakey rather than a KeyEngine in this process
};

// Gives test names such as "engine_ax".
std::string PrintToString(const KeyedCase& keyed) {
  return std::string(keyed.commandLine ? "morvakey_" : "engine_") + keyed.cipher;
}

class CutKeyedWriteTest : public ::testing::TestWithParam<KeyedCase> {
 protected:
  // The failure message of one file operation with a fixed key, or nothing
  // when it succeeded.
  std::optional<std::string> run(const std::vector<std::string>& operation) {
    // A fixed key is used so that the file sealed in the first run can be decrypted in later runs.
    std::vector<std::string> arguments{"-k", keyText(0), "-c", GetParam().cipher};
    arguments.insert(arguments.end(), operation.begin(), operation.end());
    return GetParam().commandLine ? run_morvakey(arguments) : run_engine(arguments);
  }

  static std::optional<std::string> run_engine(const std::vector<std::string>& arguments) {
    try {
      KeyEngine engine;
      parse(engine, arguments);
      // encryptRequested, set by parse from the arguments, picks the direction; any exception
      // becomes the returned message.
      if (engine.encryptRequested)
        engine.encrypt();
      else
        engine.decrypt();
      return std::nullopt;
    } catch (const std::exception& error) {
      return error.what();
    }
  }

  // Its output comes back through a pipe, which no file size limit cuts.
  static std::optional<std::string> run_morvakey(const std::vector<std::string>& arguments) {
    std::string command = MORVA_CLI_PATH;
    // Each argument is wrapped in single quotes for the shell.
    for (const std::string& argument : arguments) command += " '" + argument + "'";
    // stderr is merged into the pipe so the failure message can be read.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return "popen failed";
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    const int status = ::pclose(pipe);
    // Exit status 0 means success; any other outcome must be exit 1 with a first line of the
    // tool's name prefix, and the message is that line without the prefix.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << output;
    const std::string_view prefix = "morvakey: ";
    EXPECT_TRUE(output.starts_with(prefix)) << output;
    return output.substr(prefix.size(), output.find('\n') - prefix.size());
  }

  TempDir dir_;
};

TEST_P(CutKeyedWriteTest, EncryptionAndDecryptionReportItAndKeepTheEarlierFile) {
  const std::string plaintext = patternBytes(200'000);
  writeFile(dir_.path() / "plain", plaintext);
  // Sealed first without a limit; its size sets the cut points for the "-e" direction.
  ASSERT_EQ(run({"-e", "-ff", "-t", dir_ / "plain", "-u", dir_ / "sealed"}), std::nullopt);
  const std::uintmax_t sealedSize = fs::file_size(dir_.path() / "sealed");

  const fs::path output = dir_.path() / "out";
  writeFile(output, Earlier);
  const auto before = names_in(dir_.path());
  // For "-d", the output size is 200000, so the cuts are at 0, 10, 100000 and 199999.
  for (const auto& [direction, input, outputSize] :
       {std::tuple{"-e", "plain", sealedSize}, std::tuple{"-d", "sealed", plaintext.size()}}) {
    for (const rlim_t cut : cut_points(outputSize)) {
      SCOPED_TRACE(std::string(direction) + " cut at " + std::to_string(cut));
      std::optional<std::string> failure;
      {
        // The limit lasts only for the run inside the braces, so the checks below can read and
        // compare freely.
        const FileSizeLimit fullDisk(cut);
        failure = run({direction, "-ff", "-t", dir_ / input, "-u", output.string()});
      }
      // Every cut, even at 0, must give the same message.
      EXPECT_EQ(failure, "Unable to write " + output.string() + ": File too large");
      EXPECT_EQ(readFile(output), Earlier);
      EXPECT_EQ(names_in(dir_.path()), before) << "a partial or temporary file was left behind";
    }
  }
  // After all the cuts, a full decryption still replaces the earlier file.
  ASSERT_EQ(run({"-d", "-ff", "-t", dir_ / "sealed", "-u", output.string()}), std::nullopt);
  EXPECT_EQ(readFile(output), plaintext);
}

INSTANTIATE_TEST_SUITE_P(Ciphers, CutKeyedWriteTest,
                         ::testing::Values(KeyedCase{"a", false}, KeyedCase{"x", false}, KeyedCase{"ax", false},
                                           KeyedCase{"a", true}, KeyedCase{"x", true}, KeyedCase{"ax", true}),
                         [](const auto& test) { return PrintToString(test.param); });

class CutDriveWriteTest : public DriveTest {
 protected:
  static constexpr std::size_t PlainBytes = 200'000;
  // Seed 5 fills the 200000 plaintext bytes used by each test below.
  const std::string plaintext_ = patternBytes(PlainBytes, 5);
};

TEST_F(CutDriveWriteTest, TheEncryptionWorkerReportsItKeepsTheDriveFileAndGoesOn) {
  start_drive();
  bind(home());
  const fs::path source = outside_file("doc.bin", plaintext_);
  const fs::path target = home() / "doc.bin";
  writeFile(target, Earlier);
  const auto before = names_in(home());

  std::size_t failures = 0;
  // The drive file's size, taking 48 bytes of overhead, gives cuts at 0, 10, 100024 and 200047.
  for (const rlim_t cut : cut_points(PlainBytes + 48)) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    const FileSizeLimit fullDisk(cut);
    // The target already exists, so each publish needs one conflict answer, and Replace is queued
    // for it.
    window_->answer_conflicts({{ConflictChoice::Replace, false}});
    publish_pair("EncryptUnknownSrc", source, "EncryptUnknownDst", home());
    // The count rises by one each round, so each round's own failure is seen before the next round
    // starts.
    ASSERT_TRUE(wait_for_logs("QuorVane encrypt exception:Unable to write " + target.string() + ": File too large",
                              ++failures));
    EXPECT_EQ(readFile(target), Earlier);
    EXPECT_EQ(names_in(home()), before);
  }

  // The same answer is queued for the final round, which runs without a limit and must succeed.
  window_->answer_conflicts({{ConflictChoice::Replace, false}});
  publish_pair("EncryptUnknownSrc", source, "EncryptUnknownDst", home());
  ASSERT_TRUE(wait_for_logs("... encrypt took "));
  KeyEngine engine;
  ASSERT_TRUE(decrypt_file(*context_, target.string(), engine, std::nullopt));
  EXPECT_EQ(engine.outputBuffer, plaintext_);
}

TEST_F(CutDriveWriteTest, DecryptionToAFileReportsItAndKeepsTheEarlierFile) {
  start_drive();
  bind(home());
  publish_pair("EncryptUnknownSrc", outside_file("doc.bin", plaintext_), "EncryptUnknownDst", home());
  ASSERT_TRUE(wait_for_logs("... encrypt took "));
  const fs::path opened = temp_.path() / "opened" / "doc.bin";
  fs::create_directories(opened.parent_path());
  writeFile(opened, Earlier);

  std::size_t failures = 0;
  for (const rlim_t cut : cut_points(PlainBytes)) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    KeyEngine engine;
    {
      const FileSizeLimit fullDisk(cut);
      // The relative name is resolved inside the drive, as the successful decryption after the
      // loop shows.
      EXPECT_FALSE(decrypt_file(*context_, "doc.bin", engine, opened.string()));
    }
    EXPECT_TRUE(wait_for_logs("QuorVane decrypt exception:Unable to write " + opened.string() + ": File too large",
                              ++failures));
    EXPECT_EQ(readFile(opened), Earlier);
    // Only the earlier doc.bin is in the folder, so no temporary file is left.
    EXPECT_EQ(names_in(opened.parent_path()), std::vector<std::string>{"doc.bin"});
  }

  KeyEngine engine;
  ASSERT_TRUE(decrypt_file(*context_, "doc.bin", engine, opened.string()));
  EXPECT_EQ(readFile(opened), plaintext_);
}

TEST_F(CutDriveWriteTest, TheCopyWorkerReportsItLeavesNothingAndGoesOn) {
  start_drive();
  // Thirty-two 'a' characters are hex digits, so the copy takes this file for a drive file.
  const std::string encrypted = std::string(32, 'a') + plaintext_;
  const fs::path source = outside_file("copied.bin", encrypted);
  const fs::path target = home() / "copied.bin";
  const auto before = names_in(home());

  std::size_t failures = 0;
  for (const rlim_t cut : cut_points(encrypted.size())) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    const FileSizeLimit fullDisk(cut);
    publish_pair("CopyUnknownSrc", source, "CopyUnknownDst", home());
    ASSERT_TRUE(wait_for_logs("ERROR: VELT exception:", ++failures));
    // Each failure is logged as a copy exception that names the cause.
    EXPECT_EQ(log_count("File too large"), failures);
    EXPECT_EQ(names_in(home()), before);
  }

  publish_pair("CopyUnknownSrc", source, "CopyUnknownDst", home());
  ASSERT_TRUE(wait_for_logs("... copy took "));
  EXPECT_EQ(readFile(target), encrypted);
}

// The temporary file beside a target needs a longer name than the target;
// a target name of the longest length still works.
TEST_F(DriveTest, FilesWithTheLongestNameAreEncryptedAndCopied) {
  start_drive();
  bind(home());
  // A 255-character name, the longest one the test uses.
  const std::string name(255, 'n');
  fs::create_directories(home() / "copies" / ".keypics");
  publish_pair("EncryptUnknownSrc", outside_file(name, "plain"), "EncryptUnknownDst", home());
  ASSERT_TRUE(eventually([&] { return fs::exists(home() / name); }));
  publish_pair("CopyUnknownSrc", home() / name, "CopyUnknownDst", home() / "copies");
  ASSERT_TRUE(wait_for_logs("... copy took "));
  EXPECT_EQ(readFile(home() / "copies" / name), readFile(home() / name));
  // Only .keypics and the copy are present, so the longer-named temporary file was made and
  // removed.
  EXPECT_EQ(names_in(home() / "copies"), (std::vector<std::string>{".keypics", name}));
  EXPECT_EQ(log_count("ERROR"), 0u);
}

}  // namespace
}  // namespace morva::test
