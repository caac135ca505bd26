// morvakey end to end: exit statuses, messages, files and pipes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "test_pictures.h"

namespace morva {
namespace {

struct Result {
  int status;
  std::string out;
  std::string err;
};

// Runs a shell command line in which $CLI names morvakey.
Result run(const test::TempDir& dir, const std::string& commandLine) {
  const std::string script = "cd '" + dir.path().string() + "' && CLI='" MORVA_CLI_PATH "' && " + commandLine + " >'" +
                             (dir / ".out") + "' 2>'" + (dir / ".err") + "'";
  const int raw = std::system(script.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, test::readFile(dir / ".out"), test::readFile(dir / ".err")};
}

const std::string kKey = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
const std::string kOtherKey = "ff0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

TEST(Cli, HelpAndUsage) {
  test::TempDir dir;
  const Result help = run(dir, "$CLI --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: morvakey"), std::string::npos);
  const Result bare = run(dir, "$CLI");
  EXPECT_EQ(bare.status, 2);
  EXPECT_NE(bare.err.find("Usage: morvakey"), std::string::npos);
}

TEST(Cli, ErrorsGoToStandardErrorWithFailureStatus) {
  test::TempDir dir;
  const Result bad = run(dir, "$CLI -q x y");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "morvakey: Bad switch: -q\n");
  const Result missing = run(dir, "$CLI -k " + kKey + " -e -ff -t absent -u out");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "morvakey: Unable to open absent\n");
}

TEST(Cli, FilesRoundTripAndWrongKeyWritesNothing) {
  test::TempDir dir;
  const std::string plaintext = test::patternBytes(70000);
  test::writeFile(dir / "notes", plaintext);
  for (const std::string cipher : {"a", "x", "ax"}) {
    SCOPED_TRACE(cipher);
    ASSERT_EQ(run(dir, "$CLI -k " + kKey + " -c " + cipher + " -e -ff -t notes -u notes.enc").status, 0);
    ASSERT_EQ(run(dir, "$CLI -k " + kKey + " -c " + cipher + " -d -ff -t notes.enc -u notes.back").status, 0);
    EXPECT_EQ(test::readFile(dir / "notes.back"), plaintext);

    const Result refused = run(dir, "$CLI -k " + kOtherKey + " -c " + cipher + " -d -ff -t notes.enc -u wrong");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "morvakey: HashVerificationFilter: message hash or MAC not valid\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "wrong"));
  }
}

TEST(Cli, StandardStreamsWorkInPipes) {
  test::TempDir dir;
  test::writeFile(dir / "notes", test::patternBytes(5000));
  for (const std::string cipher : {"a", "x", "ax"}) {
    const Result piped = run(dir, "base64 -w0 notes | $CLI -k " + kKey + " -c " + cipher + " -e -01 | $CLI -k " + kKey +
                                      " -c " + cipher + " -d -01 | head -n1 | base64 -d");
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, test::readFile(dir / "notes")) << cipher;
  }
}

TEST(Cli, KeypicAndPinEncryptAndDecryptInEveryModeAndCipher) {
  test::TempDir dir;
  test::writeNoisyPpm(dir / "key.ppm", 400, 300, 7);
  ASSERT_EQ(run(dir, "cjpeg -quality 92 -outfile key.jpg key.ppm").status, 0);
  const std::string plaintext = test::patternBytes(20000, 3);
  test::writeFile(dir / "notes", plaintext);
  for (const std::string keypic : {"key.ppm", "key.jpg"}) {
    for (const std::string mode : {"lowxor", "pixelxor", "lowmerge", "product", "colorcode", "simplepix"}) {
      for (const std::string cipher : {"a", "x", "ax"}) {
        SCOPED_TRACE(keypic + " " + mode + " " + cipher);
        const std::string options = " -p 123456 -m " + mode + " -c " + cipher + " -o 16 ";
        const Result sealed = run(dir, "$CLI" + options + "-e -ff -t notes -u notes.enc " + keypic);
        ASSERT_EQ(sealed.status, 0) << sealed.err;
        EXPECT_NE(sealed.err.find("Reap=16 AES-256 keys"), std::string::npos);
        const Result opened = run(dir, "$CLI" + options + "-d -ff -t notes.enc -u notes.back " + keypic);
        ASSERT_EQ(opened.status, 0) << opened.err;
        EXPECT_EQ(test::readFile(dir / "notes.back"), plaintext);
      }
    }
  }
}

TEST(Cli, AnythingDifferentFromTheEncryptionIsRefused) {
  test::TempDir dir;
  test::writeNoisyPpm(dir / "key.ppm", 400, 300, 7);
  test::writeNoisyPpm(dir / "other.ppm", 400, 300, 8);
  test::writeFile(dir / "notes", "private notes");
  ASSERT_EQ(run(dir, "$CLI -p 123456 -o 16 -e -ff -t notes -u notes.enc key.ppm").status, 0);
  const std::string variants[] = {
      "-p 123457 -o 16 key.ppm",             // PIN
      "-p 123456 -o 16 other.ppm",           // keypic
      "-p 123456 -o 16 -m product key.ppm",  // mode
      "-p 123456 -o 32 key.ppm",             // pool size, so another key index
      "-p 123456 -o 16 -c x key.ppm",        // cipher
  };
  for (const std::string& variant : variants) {
    const Result refused = run(dir, "$CLI " + variant + " -d -ff -t notes.enc -u notes.back");
    EXPECT_EQ(refused.status, 1) << variant;
    EXPECT_NE(refused.err.find("morvakey: HashVerificationFilter: message hash or MAC not valid"), std::string::npos)
        << variant << refused.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "notes.back")) << variant;
  }
}

TEST(Cli, SurveysPrintTablesButNeverEncrypt) {
  test::TempDir dir;
  test::writeNoisyPpm(dir / "key.ppm", 200, 200, 9);
  const Result modes = run(dir, "$CLI -p 123456 -m '*' -o 4 key.ppm");
  EXPECT_EQ(modes.status, 0);
  EXPECT_NE(modes.err.find(" simplepix "), std::string::npos);
  const Result refused = run(dir, "$CLI -p '*' -o 4 -e -ff -t key.ppm -u out key.ppm");
  EXPECT_EQ(refused.status, 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

}  // namespace
}  // namespace morva
