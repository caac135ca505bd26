// A drop never silently takes the place of a drive file: a dropped file whose
// name is taken is asked about before any work (Replace, Keep both, Skip,
// each for one file or for the rest of the drop), one question at a time;
// without a window both are kept; a skip is said and counted.
#include <gmock/gmock.h>

#include <deque>

#include "drive_fixture.h"
#include "engine/key_engine.h"
#include "services/decryption.h"
#include "services/drop_hand_off.h"
#include "services/file_placement.h"
#include "services/free_name.h"
#include "services/service_context.h"

namespace morva::test {
namespace {

// What the drive stores starts so; a copy drop takes only such files.
const std::string Nonce = "0123456789abcdefABCDEF0123456789";

class NameConflictTest : public DriveTest {
 protected:
  void SetUp() override {
    start_drive();
    bind(home());
  }

  static WorkKind kind_of(DropKind kind) { return kind == DropKind::Copy ? WorkKind::Copy : WorkKind::Encryption; }

  WorkCounts counts(DropKind kind) const { return context_->progress.counts(kind_of(kind)); }

  // Waits until `files` files of the kind are counted and all are settled.
  bool wait_until_settled(DropKind kind, std::int64_t files) const {
    return eventually([&] {
      const WorkCounts now = counts(kind);
      return now.queued >= files && now.unsettled() == 0;
    });
  }

  // The bytes a drop of `bytes` stores: a copy stores them as they are.
  static std::string dropped_bytes(DropKind kind, const std::string& bytes) {
    return kind == DropKind::Copy ? Nonce + bytes : bytes;
  }

  // What a drive file holds for the user: a copied file as stored, an
  // encrypted one decrypted.
  std::string content(DropKind kind, const fs::path& file) const {
    if (kind == DropKind::Copy) return readFile(file);
    KeyEngine engine;
    return decrypt_file(*context_, file.string(), engine, std::nullopt) ? engine.outputBuffer : "(not decrypted)";
  }

  std::size_t questions() const {
    const auto calls = window_->calls();
    return static_cast<std::size_t>(std::count_if(
        calls.begin(), calls.end(), [](const std::string& call) { return call.starts_with("AskNameConflict "); }));
  }

  static std::size_t entries_in(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
  }
};

struct AnswerCase {
  const char* name;
  DropKind kind;
  ConflictChoice choice;
};

class EachAnswerTest : public NameConflictTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(EachAnswerTest, IsAskedBeforeAnyWorkAndCarriedOut) {
  const auto [name, kind, choice] = GetParam();
  const fs::path driveFile = home() / "notes.txt";
  const std::string earlier = Nonce + "the drive's own version";
  writeFile(driveFile, earlier);
  const fs::path dropped = outside_file("notes.txt", dropped_bytes(kind, "an older version, dropped"));
  window_->answer_conflicts({{choice, false}});

  context_->dropHandOff.hand_off(kind, {dropped}, home().string());
  ASSERT_TRUE(wait_until_settled(kind, 1));
  EXPECT_TRUE(called("AskNameConflict " + driveFile.string() + " " + dropped.string()));
  const fs::path beside = home() / "notes (2).txt";
  switch (choice) {
    case ConflictChoice::Replace:
      EXPECT_EQ(content(kind, driveFile), dropped_bytes(kind, "an older version, dropped"));
      EXPECT_TRUE(wait_for_logs("Replacing " + driveFile.string() + " with " + dropped.string()));
      EXPECT_EQ(counts(kind).done, 1);
      EXPECT_EQ(entries_in(home()), 2u);  // notes.txt, .keypics: no leftovers
      break;
    case ConflictChoice::KeepBoth:
      EXPECT_EQ(readFile(driveFile), earlier);
      EXPECT_EQ(content(kind, beside), dropped_bytes(kind, "an older version, dropped"));
      EXPECT_TRUE(wait_for_logs("Kept both: " + driveFile.string() + " stays, " + dropped.string() +
                                " went in as " + beside.string()));
      EXPECT_TRUE(called("InsertFileItem " + beside.string() + " file"));
      EXPECT_EQ(counts(kind).done, 1);
      EXPECT_EQ(entries_in(home()), 3u);
      break;
    case ConflictChoice::Skip:
      EXPECT_EQ(readFile(driveFile), earlier);
      EXPECT_TRUE(wait_for_logs("Skipped " + dropped.string() + ": " + driveFile.string() + " already exists"));
      EXPECT_EQ(counts(kind).cancelled, 1);
      EXPECT_EQ(counts(kind).done + counts(kind).failed, 0);
      EXPECT_EQ(log_count("Encrypting ") + log_count("Copying "), 0u);  // no work started
      EXPECT_EQ(entries_in(home()), 2u);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, EachAnswerTest,
    ::testing::Values(AnswerCase{"EncryptReplace", DropKind::Encrypt, ConflictChoice::Replace},
                      AnswerCase{"EncryptKeepBoth", DropKind::Encrypt, ConflictChoice::KeepBoth},
                      AnswerCase{"EncryptSkip", DropKind::Encrypt, ConflictChoice::Skip},
                      AnswerCase{"CopyReplace", DropKind::Copy, ConflictChoice::Replace},
                      AnswerCase{"CopyKeepBoth", DropKind::Copy, ConflictChoice::KeepBoth},
                      AnswerCase{"CopySkip", DropKind::Copy, ConflictChoice::Skip}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The files of a dropped folder run side by side: each is asked about in
// turn, never two questions at once, until an answer for all settles the
// rest of that drop; the next drop is asked afresh.
TEST_F(NameConflictTest, QuestionsComeOneAtATimeAndAnAnswerForAllHoldsForTheRestOfTheDrop) {
  const std::vector<std::string> names = {"a.txt", "b.txt", "c.txt", "d.txt"};
  fs::create_directories(home() / "docs" / ".keypics");
  for (const std::string& name : names) {
    writeFile(home() / "docs" / name, Nonce + "in the drive");
    outside_file("docs/" + name, "dropped " + name);
  }
  const fs::path folder = temp_.path() / "outside" / "docs";

  window_->answer_conflicts({{ConflictChoice::KeepBoth, false}, {ConflictChoice::KeepBoth, false}});
  context_->dropHandOff.hand_off(DropKind::Encrypt, {folder}, home().string());
  ASSERT_TRUE(wait_until_settled(DropKind::Encrypt, 4));
  EXPECT_EQ(questions(), 4u);  // two answered, two left unanswered: all kept
  EXPECT_EQ(window_->most_questions_at_once(), 1);
  for (const std::string& name : names) {
    EXPECT_EQ(readFile(home() / "docs" / name), Nonce + "in the drive");
    EXPECT_EQ(content(DropKind::Encrypt, home() / "docs" / (fs::path(name).stem().string() + " (2).txt")),
              "dropped " + name);
  }
  EXPECT_TRUE(wait_for_logs("No answer whether ", 2));

  window_->answer_conflicts({{ConflictChoice::Replace, true}});
  context_->dropHandOff.hand_off(DropKind::Encrypt, {folder}, home().string());
  ASSERT_TRUE(wait_until_settled(DropKind::Encrypt, 8));
  EXPECT_EQ(questions(), 5u);
  EXPECT_EQ(window_->most_questions_at_once(), 1);
  for (const std::string& name : names) EXPECT_EQ(content(DropKind::Encrypt, home() / "docs" / name), "dropped " + name);
  EXPECT_TRUE(wait_for_logs("Replacing ", 4));

  // A file dropped again, alone, is a drop of its own.
  window_->answer_conflicts({{ConflictChoice::Skip, false}});
  context_->dropHandOff.hand_off(DropKind::Encrypt, {folder / "a.txt"}, (home() / "docs").string());
  ASSERT_TRUE(wait_until_settled(DropKind::Encrypt, 9));
  EXPECT_EQ(questions(), 6u);
  EXPECT_EQ(counts(DropKind::Encrypt).cancelled, 1);
}

TEST_F(NameConflictTest, WithoutAWindowToAskBothAreKept) {
  const fs::path driveFile = home() / "notes";
  writeFile(driveFile, Nonce + "the drive's own version");
  const fs::path dropped = outside_file("notes", Nonce + "dropped");
  rms::QueueRef logs(rms::create_queue("Log"));
  set_main_window(nullptr);

  context_->dropHandOff.hand_off(DropKind::Copy, {dropped}, home().string());
  ASSERT_TRUE(wait_until_settled(DropKind::Copy, 1));
  set_main_window(window_);
  EXPECT_EQ(readFile(driveFile), Nonce + "the drive's own version");
  EXPECT_EQ(readFile(home() / "notes (2)"), Nonce + "dropped");
  rms::publish("Log", "end of the test");
  std::vector<std::string> lines;
  for (std::string line; logs.receive_text(line) == 1 && line != "end of the test";) lines.push_back(line);
  EXPECT_THAT(lines, ::testing::Contains("No window to ask whether " + dropped.string() + " should replace " +
                                         driveFile.string() + ": keeping both"));
}

TEST(FreeNameBeside, CountsUpPastEveryTakenName) {
  struct Case {
    const char* taken;
    std::vector<const char*> alsoTaken;
    const char* free;
  };
  for (const Case& test : {Case{"notes.txt", {}, "notes (2).txt"},
                           Case{"notes.txt", {"notes (2).txt", "notes (3).txt"}, "notes (4).txt"},
                           Case{"notes", {}, "notes (2)"},
                           Case{".bashrc", {}, ".bashrc (2)"},
                           Case{"notes.txt", {"notes (2).txt/"}, "notes (3).txt"}}) {  // a folder is taken too
    TempDir dir;
    writeFile(dir / test.taken, "taken");
    for (const std::string also : test.alsoTaken) {
      if (also.ends_with('/'))
        fs::create_directory(dir / fs::path(also).parent_path());
      else
        writeFile(dir / also, "also taken");
    }
    EXPECT_EQ(free_name_beside(dir / test.taken), dir / test.free) << test.taken;
  }
  TempDir dir;
  fs::create_symlink(dir / "nowhere", dir / "notes (2).txt");  // a dangling link takes its name
  EXPECT_EQ(free_name_beside(dir / "notes.txt"), dir / "notes (3).txt");
}

// A name taken after it was found free is never written over.
TEST(TakeName, EachWayOfTakingATakenName) {
  TempDir dir;
  const fs::path target = dir / "notes.txt";
  writeFile(target, "there first");
  writeFile(dir / "notes (2).txt", "appeared meanwhile");
  const auto finished = [&](const std::string& bytes) {
    writeFile(dir / ".finished", bytes);
    return dir / ".finished";
  };

  std::error_code error;
  EXPECT_EQ(take_name(finished("refused"), target, TakenName::Refuse, error), fs::path());
  EXPECT_EQ(error, std::errc::file_exists);
  EXPECT_EQ(readFile(dir / ".finished"), "refused");

  EXPECT_EQ(take_name(finished("kept"), target, TakenName::KeepBoth, error), dir / "notes (3).txt");
  EXPECT_FALSE(error);
  EXPECT_EQ(take_name(finished("replacing"), target, TakenName::Replace, error), target);
  EXPECT_FALSE(error);
  EXPECT_EQ(readFile(target), "replacing");
  EXPECT_EQ(readFile(dir / "notes (2).txt"), "appeared meanwhile");
  EXPECT_EQ(readFile(dir / "notes (3).txt"), "kept");
  EXPECT_FALSE(fs::exists(dir / ".finished"));
}

}  // namespace
}  // namespace morva::test
