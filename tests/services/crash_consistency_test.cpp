// A run killed in the middle of a folder encryption: afterwards no drive file
// is half written, the leftovers are temporary files that the views skip,
// and the next start of the services removes them.
#include <gmock/gmock.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <thread>

#include "drive_fixture.h"
#include "engine/file_io.h"
#include "permission_checks.h"
#include "services/decryption.h"
#include "services/drive_paths.h"
#include "services/unfinished_files.h"

namespace morva::test {
namespace {

using ::testing::UnorderedElementsAreArray;

// A start searches for the files made before it began; the earlier run
// ended a few ticks of the clock that stamps files ago.
void after_a_few_file_clock_ticks() { std::this_thread::sleep_for(30ms); }

// The files of a drive tree by kind, outside the ".keypics" folders.
struct TreeFiles {
  std::vector<fs::path> complete;
  std::vector<fs::path> temporary;
};

// A snapshot of a tree that another process is changing: entries that
// vanish while it is read are left out.
TreeFiles files_below(const fs::path& folder) {
  TreeFiles files;
  std::error_code error;
  fs::recursive_directory_iterator entry(folder, error);
  for (; !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
    if (entry->path().filename() == ".keypics") {
      entry.disable_recursion_pending();
      continue;
    }
    if (!entry->is_regular_file(error)) continue;
    (is_temporary_file(entry->path()) ? files.temporary : files.complete).push_back(entry->path());
  }
  return files;
}

enum class KillPoint { DuringTheFirstFile, AfterTwoFilesArrived };

struct KillCase {
  const char* name;
  KillPoint point;
};
void PrintTo(const KillCase& kill, std::ostream* out) { *out << kill.name; }

class KilledEncryptionTest : public DriveTest, public ::testing::WithParamInterface<KillCase> {
 protected:
  static constexpr std::size_t FileBytes = 8 << 20;  // big enough that each write takes a while

  // A tree of files below "outside/tree", each with its own bytes. Files
  // are encrypted side by side, so the last one is far bigger than the
  // others: it is still being written when they have arrived.
  void make_source_tree() {
    unsigned seed = 1;
    for (const char* relative : {"tree/a.bin", "tree/b.bin", "tree/c.bin", "tree/sub/d.bin", "tree/sub/e.bin"}) {
      const std::size_t size = relative == std::string_view("tree/sub/e.bin") ? 8 * FileBytes : FileBytes;
      const std::string& bytes = sources_[fs::path(relative)] = repeatedPatternBytes(size, seed++);
      outside_file(relative, bytes);
    }
  }

  // The child: starts the services on the drive and encrypts the tree into
  // it until it is killed. It never returns.
  [[noreturn]] void encrypt_tree_until_killed() {
    try {
      start();
      bind(home());
      publish_pair("EncryptUnknownSrc", temp_.path() / "outside" / "tree", "EncryptUnknownDst", home());
    } catch (...) {
      ::_exit(2);
    }
    for (;;) ::pause();
  }

  bool time_to_kill(const TreeFiles& files) const {
    if (files.temporary.empty()) return false;
    return GetParam().point == KillPoint::DuringTheFirstFile || files.complete.size() >= 2;
  }

  // Forks the child and kills it with SIGKILL at the test's kill point;
  // returns what the tree held at the kill. The child is stopped while the
  // tree is looked at, so that the kill lands on exactly the state seen:
  // under load, a child left running between the look and the kill could
  // finish the write that was seen in the middle.
  TreeFiles kill_during_encryption() {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) encrypt_tree_until_killed();
    if (child < 0) {
      ADD_FAILURE() << "fork failed";
      return {};
    }
    int status = 0;
    bool ended = false;
    const bool due = eventually(
        [&] {
          ::kill(child, SIGSTOP);
          ended = ::waitpid(child, &status, WUNTRACED) == child && !WIFSTOPPED(status);
          if (ended) return true;
          if (time_to_kill(files_below(home() / "tree"))) return true;
          ::kill(child, SIGCONT);
          return false;
        },
        60s);
    if (!ended) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
    }
    EXPECT_TRUE(due) << "the kill point was never reached";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child ended before the kill";
    return files_below(home() / "tree");
  }

  std::map<fs::path, std::string> sources_;  // path in the drive, relative to home -> bytes
};

TEST_P(KilledEncryptionTest, LeavesOnlyWholeDriveFilesAndTheNextStartRemovesTheRest) {
  make_source_tree();
  fs::create_directories(home() / ".keypics");
  writeNoisyPpm(home() / ".keypics" / Keypic, 200, 200, 7);

  const TreeFiles atKill = kill_during_encryption();
  ASSERT_FALSE(atKill.temporary.empty()) << "the kill did not land in the middle of a write";
  if (GetParam().point == KillPoint::AfterTwoFilesArrived) {
    EXPECT_GE(atKill.complete.size(), 2u);
  }

  after_a_few_file_clock_ticks();
  start();
  bind(home());
  for (const fs::path& leftover : atKill.temporary) {
    EXPECT_TRUE(wait_for_logs("Removed unfinished temporary file " + leftover.string() + " left by an earlier run"));
    EXPECT_FALSE(fs::exists(leftover));
  }
  EXPECT_EQ(log_count("Removed unfinished temporary file "), atKill.temporary.size());
  const TreeFiles afterStart = files_below(home() / "tree");
  EXPECT_TRUE(afterStart.temporary.empty());
  EXPECT_THAT(afterStart.complete, UnorderedElementsAreArray(atKill.complete));

  for (const fs::path& file : atKill.complete) {
    SCOPED_TRACE(file.string());
    const fs::path relative = file.lexically_relative(home());
    ASSERT_TRUE(sources_.contains(relative));
    KeyEngine engine;
    ASSERT_TRUE(decrypt_file(*context_, file.string(), engine, std::nullopt));
    EXPECT_TRUE(engine.outputBuffer == sources_[relative]) << "decrypts to other bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(KillPoints, KilledEncryptionTest,
                         ::testing::Values(KillCase{"DuringTheFirstFile", KillPoint::DuringTheFirstFile},
                                           KillCase{"AfterTwoFilesArrived", KillPoint::AfterTwoFilesArrived}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(DriveTest, TheStartRemovesOnlyOwnUnfinishedFilesInsideTheDrive) {
  const fs::path drive = home();
  fs::create_directories(drive / "sub" / "deeper" / ".keypics");
  fs::create_directories(drive / ".keypics");
  // Made as a write makes them, and cut short.
  std::vector<fs::path> unfinished;
  for (const fs::path& target :
       {drive / "doc.bin", drive / "sub" / "deeper" / "x", drive / "sub" / "deeper" / ".keypics" / "k.ppm"}) {
    fs::path temporary;
    const int descriptor = createTemporaryBeside(target, temporary);
    ASSERT_GE(descriptor, 0);
    ::close(descriptor);
    unfinished.push_back(temporary);
  }

  // Left alone: another program's file of the same name form, which the
  // program did not mark as its own (logged), a drive file whose name only
  // ends like a temporary file, a folder of that name, a link of that name
  // with its target, a folder outside the drive reached through a link, and
  // another user's file.
  const fs::path unmarked = drive / ".notes.abcdef.morvatmp";
  writeFile(unmarked, "another program's notes");
  const fs::path outside = outside_file("elsewhere/.o.Ab12Cd.morvatmp", "outside the drive");
  std::vector<fs::path> kept{drive / "notes.morvatmp", drive / ".folder.Ab12Cd.morvatmp",
                             drive / ".link.Ab12Cd.morvatmp", outside};
  writeFile(kept[0], "a drive file");
  fs::create_directory(kept[1]);
  fs::create_symlink(outside, kept[2]);
  fs::create_directory_symlink(outside.parent_path(), drive / "linked");
  const fs::path foreign = drive / ".foreign.Ab12Cd.morvatmp";
  writeFile(foreign, "someone else's");
  if (::geteuid() == 0 && ::lchown(foreign.c_str(), 65534, 65534) == 0)
    kept.push_back(foreign);
  else
    fs::remove(foreign);
  // A write still in progress, by another window or a command-line run.
  fs::path inProgress;
  const int writing = createTemporaryBeside(drive / "sub" / "report.pdf", inProgress);
  ASSERT_GE(writing, 0);
  kept.push_back(inProgress);
  // A folder that cannot be searched is passed over; the start goes on.
  const fs::path locked = drive / "locked";
  fs::create_directory(locked);
  writeFile(locked / ".l.Ab12Cd.morvatmp", "behind a locked door");
  kept.push_back(locked / ".l.Ab12Cd.morvatmp");
  fs::permissions(locked, fs::perms::none);

  after_a_few_file_clock_ticks();
  {
    const PermissionChecks asAnyUser;
    start();
    context_->unfinishedFilesSweep.join();
  }
  fs::permissions(locked, fs::perms::owner_all);
  for (const fs::path& file : unfinished) {
    EXPECT_TRUE(wait_for_logs("Removed unfinished temporary file " + file.string() + " left by an earlier run"));
    EXPECT_FALSE(fs::exists(file));
  }
  for (const fs::path& path : kept) EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << path;
  EXPECT_EQ(readFile(unmarked), "another program's notes");
  EXPECT_TRUE(wait_for_logs("Left " + unmarked.string() +
                            " in place: it is named like an unfinished file of the "
                            "program, but the program did not make it"));
  EXPECT_EQ(readFile(outside), "outside the drive");
  EXPECT_EQ(log_count("Removed unfinished temporary file "), unfinished.size());
  EXPECT_EQ(log_count("ERROR"), 0u);
  ::close(writing);
}

// The search runs beside this run's workers: a temporary file made after it
// began is a write of this run that has not locked its file yet, and stays.
TEST_F(DriveTest, TheSearchLeavesTemporaryFilesMadeAfterItBeganAndStopsWhenAsked) {
  start();
  context_->unfinishedFilesSweep.join();
  fs::path old;
  ::close(createTemporaryBeside(home() / "old.bin", old));
  after_a_few_file_clock_ticks();
  const auto began = file_stamp_now();
  after_a_few_file_clock_ticks();
  fs::path young;
  ::close(createTemporaryBeside(home() / "young.bin", young));

  std::stop_source stopped;
  stopped.request_stop();
  remove_unfinished_files(home(), began, stopped.get_token());
  EXPECT_TRUE(fs::exists(old));

  remove_unfinished_files(home(), began);
  EXPECT_TRUE(wait_for_logs("Removed unfinished temporary file " + old.string() + " left by an earlier run"));
  EXPECT_FALSE(fs::exists(old));
  EXPECT_TRUE(fs::exists(young));
  EXPECT_EQ(log_count("Removed unfinished temporary file "), 1u);
}

}  // namespace
}  // namespace morva::test
