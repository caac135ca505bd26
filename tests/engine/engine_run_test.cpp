// The engine run: report lines, pixel supply, key index, surveys, failures.
#include <gtest/gtest.h>

#include <regex>

#include "engine_helpers.h"
#include "test_pictures.h"

namespace morva {
namespace {

// Collects standard error while alive.
class DiagnosticStream {
 public:
  // The constructor points std::cerr at captured_ and keeps the previous buffer in old_. The
  // destructor puts that buffer back, so anything written to standard error in between ends up in
  // text().
  DiagnosticStream() : old_(std::cerr.rdbuf(captured_.rdbuf())) {}
  ~DiagnosticStream() { std::cerr.rdbuf(old_); }
  // Copying is deleted because two copies would both restore the same saved buffer, and one of
  // them would do it while the other was still capturing.
  DiagnosticStream(const DiagnosticStream&) = delete;
  DiagnosticStream& operator=(const DiagnosticStream&) = delete;
  std::string text() const { return captured_.str(); }

 private:
  std::ostringstream captured_;
  std::streambuf* old_;
};

class EngineRun : public ::testing::Test {
 protected:
  // Builds one 1000 by 1000 noisy picture for the whole suite. Its 1000000 pixels are what give
  // the 651 possible keys expected below.
  static void SetUpTestSuite() {
    megapixel_ = new test::TempDir;
    test::writeNoisyPpm(*megapixel_ / "key.ppm", 1000, 1000, 5);
  }
  static void TearDownTestSuite() { delete megapixel_; }
  static std::string keypic() { return *megapixel_ / "key.ppm"; }

  // Runs the engine, returning what it reported; failures propagate.
  static std::string run(KeyEngine& engine, std::vector<std::string> arguments) {
    test::parse(engine, arguments);
    // The capture starts only after parsing, so only run() output is returned. Because it is a
    // local, its destructor restores std::cerr even when run() throws.
    DiagnosticStream diagnostics;
    engine.run();
    return diagnostics.text();
  }
  // Passes only if running with these arguments throws an exception whose what() text is exactly
  // message. A run that completes is recorded as a failure.
  static void expectFailure(std::vector<std::string> arguments, const std::string& message) {
    KeyEngine engine;
    try {
      run(engine, arguments);
      ADD_FAILURE() << "ran: " << message;
    } catch (const std::exception& e) {
      EXPECT_EQ(e.what(), message);
    }
  }
  static test::TempDir* megapixel_;
};
test::TempDir* EngineRun::megapixel_ = nullptr;

TEST_F(EngineRun, NormalRunReportsHarvestsAndSelectsTheKey) {
  KeyEngine engine;
  // With -o 512 the engine reaps 512 keys: 512 × 256 = 131072 bits out of 651 × 256 = 166656, as
  // the report's Reap line states.
  const std::string report = run(engine, {"-p", "123456", "-o", "512", keypic()});
  EXPECT_EQ(engine.modeName, "lowxor");
  EXPECT_EQ(engine.keysPossible, 651u);  // 1000000 / 768 / 2
  EXPECT_EQ(engine.pool.size(), 512u * 32);
  EXPECT_EQ(engine.keyIndex, 253);
  EXPECT_EQ(engine.displayMap.at("s"), "253:1h");
  EXPECT_GT(engine.harvestNanos, 0);
  const std::string expectedStart = "Path=" + keypic() +
                                    "\nPIN*=****** => *,*,*,*,*,*\nMode=lowxor\n"
                                    "Reap=512 AES-256 keys (131072 bits) out of 651 keys (166656)\n"
                                    "       Count      Entropy ";
  EXPECT_EQ(report.substr(0, expectedStart.size()), expectedStart);
  // The report must end with a table row whose count is 16384, the pool's byte count of 512 keys ×
  // 32 bytes.
  EXPECT_TRUE(std::regex_search(report, std::regex("\n +16384,.*,\n$"))) << report;
  EXPECT_EQ(report.find("123456"), std::string::npos) << "the PIN is never shown";
}

TEST_F(EngineRun, WithoutADiagnosticStreamTheRunReportsNothingAndHarvestsAlike) {
  KeyEngine engine;
  // A null diagnostics stream silences the report. The second engine, which does report, shows
  // that this leaves the harvested pool and the key index unchanged.
  engine.diagnostics = nullptr;
  EXPECT_EQ(run(engine, {"-p", "123456", "-o", "512", keypic()}), "");
  KeyEngine reporting;
  run(reporting, {"-p", "123456", "-o", "512", keypic()});
  EXPECT_EQ(engine.pool, reporting.pool);
  EXPECT_EQ(engine.keyIndex, 253);
}

TEST_F(EngineRun, PixelSupplyAndKeyIndexWrap) {
  // Without -o, this picture cannot supply what is asked for, so the run refuses.
  expectFailure({"-p", "123456", keypic()}, "Need more pixels than available to satisfy entropy request!");

  KeyEngine all;
  // An -o of 0 reaps every possible key: all 651 of them, that is 651 × 32 pool bytes.
  run(all, {"-p", "123456", "-o", "0", keypic()});
  EXPECT_EQ(all.reap, 651u);
  EXPECT_EQ(all.pool.size(), 651u * 32);

  KeyEngine wrapped;
  run(wrapped, {"-p", "zzzzzz", "-o", "512", keypic()});
  // A PIN's key index is reduced modulo the reap, so 999 becomes 999 % 512 = 487.
  EXPECT_EQ(wrapped.keyIndex, 999 % 512);

  KeyEngine negative;
  test::parse(negative, {"-p", "123456", "-o", "512", keypic()});
  // A key index of -1 set after parsing wraps to reap - 1, which is 511 for a reap of 512. The
  // display entry shows the same index.
  negative.keyIndex = -1;
  DiagnosticStream quiet;
  negative.run();
  EXPECT_EQ(negative.keyIndex, 511);
  EXPECT_EQ(negative.displayMap.at("s"), "511:1h");

  KeyEngine zero;
  // -n 0 selects key 0 directly, and the display shows it as "0:1h".
  run(zero, {"-p", "123456", "-n", "0", "-o", "8", keypic()});
  EXPECT_EQ(zero.displayMap.at("s"), "0:1h");
}

TEST_F(EngineRun, SessionKeyLineOnlyWithSessionKey) {
  KeyEngine with;
  // The session key is printed in lowercase hex without its 0x prefix, and the line appears only
  // when -y is given.
  EXPECT_NE(run(with, {"-p", "123456", "-o", "4", "-y", "0xBEEF", keypic()}).find("\nSKey=beef\n"), std::string::npos);
  KeyEngine without;
  EXPECT_EQ(run(without, {"-p", "123456", "-o", "4", keypic()}).find("SKey="), std::string::npos);
}

TEST_F(EngineRun, PinSurveyPrintsOneHundredRandomPins) {
  KeyEngine engine;
  // PIN "*" surveys PINs. After the Path line come two header lines, then exactly 100 rows of a
  // six-digit PIN followed by six comma-ended fields. No key index is chosen, so it stays -1 while
  // the display shows 0.
  const std::string report = run(engine, {"-p", "*", "-o", "2", keypic()});
  std::istringstream lines(report);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "Path=" + keypic());
  std::getline(lines, line);
  EXPECT_EQ(line.substr(0, 11), "       PIN ");
  std::getline(lines, line);
  EXPECT_EQ(line.substr(0, 11), "---------- ");
  int rows = 0;
  while (std::getline(lines, line)) {
    EXPECT_TRUE(std::regex_match(line, std::regex("    [0-9]{6} ( *[^ ,]+,){6}"))) << line;
    ++rows;
  }
  EXPECT_EQ(rows, 100);
  EXPECT_EQ(engine.keyIndex, -1);
  EXPECT_EQ(engine.displayMap.at("s"), "0:1h");
}

TEST_F(EngineRun, ModeSurveyVisitsTheModesInNameOrder) {
  KeyEngine engine;
  const std::string report = run(engine, {"-p", "123456", "-m", "*", "-o", "3", keypic()});
  std::vector<std::string> labels;
  std::istringstream lines(report);
  std::string line;
  // Skips the Path, PIN and header lines. Each remaining row starts with its mode name
  // right-aligned in 10 characters.
  for (int i = 0; i < 3; ++i) std::getline(lines, line);
  while (std::getline(lines, line)) labels.push_back(line.substr(0, 10));
  EXPECT_EQ(labels, (std::vector<std::string>{" colorcode", "  lowmerge", "    lowxor", "  pixelxor", "   product",
                                              " simplepix"}));
  EXPECT_EQ(engine.keyIndex, 253);
}

// Every case checks the exact message.
TEST_F(EngineRun, Failures) {
  test::TempDir dir;
  test::writeNoisyPpm(dir / "small.ppm", 10, 10);
  // A file that starts "P5" is refused as not being a binary PPM.
  test::writeFile(dir / "broken.ppm", "P5 1 1 255\nx");
  test::writeFile(dir / "gone.ppm", "");
  test::writeFile(dir / "gone.jpg", "");
  test::writeFile(dir / "gone.png", "");
  std::vector<std::string> goneFiles{dir / "gone.ppm", dir / "gone.jpg", dir / "gone.png"};

  expectFailure({"-o", "4", keypic()}, "PIN is required!");
  // A refused keypic says why, after the fixed text.
  expectFailure({"-p", "123456", "-o", "4", dir / "broken.ppm"},
                "No file loaded. " + dir / "broken.ppm" + ": not a binary PPM (no \"P6\")");
  // When a second file fails after a good one, the message names no file and keeps the literal
  // "X".
  expectFailure({"-p", "123456", "-o", "4", keypic(), dir / "broken.ppm"}, "Failure loading X file(s).");
  // 10 × 10 = 100 pixels falls short even when -o 0 asks only for whatever is available.
  expectFailure({"-p", "123456", "-o", "0", dir / "small.ppm"},
                "Need more pixels than available to satisfy entropy request!");
  // Surveying PINs and modes together is refused.
  expectFailure({"-p", "*", "-m", "*", keypic()},
                "PIN \"*\" and mode \"*\" survey one thing at a time: give a PIN or a mode");

  // Pictures deleted between parsing and the run.
  const std::string expected[] = {"No file loaded. " + goneFiles[0] + ": No such file or directory",
                                  "Unable to open " + goneFiles[1] + ": No such file or directory",
                                  "Unable to open " + goneFiles[2] + ": No such file or directory"};
  // Each file parses while it still exists and is removed before run(). The .ppm path reports "No
  // file loaded.", while .jpg and .png report "Unable to open".
  for (int i = 0; i < 3; ++i) {
    KeyEngine engine;
    test::parse(engine, {"-p", "123456", "-o", "1", goneFiles[i]});
    std::filesystem::remove(goneFiles[i]);
    try {
      engine.run();
      ADD_FAILURE() << goneFiles[i];
    } catch (const std::exception& e) {
      EXPECT_EQ(e.what(), expected[i]);
    }
  }
}

}  // namespace
}  // namespace morva
