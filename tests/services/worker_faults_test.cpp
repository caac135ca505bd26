// What goes wrong under the workers' feet: unreadable sources, a folder
// removed while it is encrypted, a keypic deleted while a binding uses it, a
// binding that runs out in the middle of a tree. Each file concerned gets its
// log line, nothing half made is left, and the workers take the next request.
#include <sys/stat.h>

#include <algorithm>
#include <map>

#include "drive_fixture.h"
#include "permission_checks.h"
#include "services/decryption.h"
#include "services/file_work_pool.h"

namespace morva::test {
namespace {

class WorkerFaultTest : public DriveTest {
 protected:
  // Whether a message line names the path as having failed.
  bool reported(const fs::path& path) const {
    const auto lines = messages();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return (line.find("ERROR: ") != std::string::npos || line.find(" exception:") != std::string::npos) &&
             line.find(path.string()) != std::string::npos;
    });
  }

  // Drops a file and checks that it arrives and decrypts back: the workers
  // are still there after what happened before. Files dropped earlier may
  // still be at work on other file threads.
  // Makes the folder, a drive folder, the folder shown.
  void open_folder(const fs::path& folder) {
    fs::create_directories(folder / ".keypics");
    rms::publish("FolderOpen", folder.string());
    ASSERT_TRUE(wait_for_call("SetFileViewRedraw true"));
  }

  bool wait_for_call_starting(const std::string& start) const {
    return eventually([&] {
      const auto calls = window_->calls();
      return std::any_of(calls.begin(), calls.end(), [&](const std::string& call) { return call.starts_with(start); });
    });
  }

  void expect_a_later_file_arrives(const fs::path& destination) {
    const fs::path later = outside_file("later.txt", "a later file");
    publish_pair("EncryptUnknownSrc", later, "EncryptUnknownDst", destination);
    ASSERT_TRUE(wait_for_logs("Encrypting " + later.string() + "..."));
    const fs::path arrived = destination / "later.txt";
    ASSERT_TRUE(eventually([&] { return fs::exists(arrived); }));
    KeyEngine engine;
    ASSERT_TRUE(decrypt_file(*context_, arrived.string(), engine, std::nullopt));
    EXPECT_EQ(engine.outputBuffer, "a later file");
  }
};

TEST_F(WorkerFaultTest, UnreadableSourcesAreReportedAndNothingOfThemArrives) {
  const PermissionChecks asAnyUser;  // before the start, so that the workers have no way round
  start_drive();
  bind(home());
  const fs::path locked = outside_file("locked.txt", "no access");
  fs::permissions(locked, fs::perms::none);
  const fs::path pipe = temp_.path() / "outside" / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);  // reading it would wait for a writer for ever
  const fs::path readable = outside_file("tree/readable.txt", "fine");
  const fs::path lockedFolder = readable.parent_path() / "locked-folder";
  fs::create_directory(lockedFolder);
  writeFile(lockedFolder / "inside.txt", "out of reach");
  fs::permissions(lockedFolder, fs::perms::none);

  for (const fs::path& source : {locked, pipe, readable.parent_path()})
    publish_pair("EncryptUnknownSrc", source, "EncryptUnknownDst", home());
  for (const fs::path& source : {locked, pipe}) publish_pair("CopyUnknownSrc", source, "CopyUnknownDst", home());

  EXPECT_TRUE(wait_for_logs("QuorVane encrypt exception:Unable to open " + locked.string() + ": Permission denied"));
  EXPECT_TRUE(eventually([&] { return reported(pipe) && reported(lockedFolder); }));
  for (const fs::path& source : {locked, pipe})
    EXPECT_TRUE(wait_for_logs("ERROR: file '" + source.string() + "' NOT previously encrypted by MorvaDrive!"));
  EXPECT_TRUE(eventually([&] { return fs::exists(home() / "tree" / "readable.txt"); }));
  expect_a_later_file_arrives(home());
  EXPECT_FALSE(fs::exists(home() / "locked.txt"));
  EXPECT_FALSE(fs::exists(home() / "pipe"));
  EXPECT_TRUE(fs::is_empty(home() / "tree" / "locked-folder" / ".keypics"));
  fs::permissions(lockedFolder, fs::perms::owner_all);
}

TEST_F(WorkerFaultTest, AFolderRemovedWhileItIsEncryptedLosesOnlyWhatWasNotYetRead) {
  start_drive();
  bind(home());
  // The tree arrives in the folder shown, whose rows are held: each file
  // thread stops after its first file until the removal is done, so the
  // files beyond the threads are read only after it.
  open_folder(home() / "tree");
  window_->hold_file_rows(true);
  std::map<fs::path, std::string> files;  // path inside the tree -> bytes
  for (std::size_t index = 0; index < file_work_threads() + 2; ++index)
    files[fmt::format("file{}.bin", index)] = repeatedPatternBytes(2 << 20, static_cast<unsigned>(index));
  files["sub/inner.bin"] = patternBytes(1000, 9);
  for (const auto& [relative, bytes] : files) outside_file(fs::path("tree") / relative, bytes);
  const fs::path tree = temp_.path() / "outside" / "tree";

  publish_pair("EncryptUnknownSrc", tree, "EncryptUnknownDst", home());
  ASSERT_TRUE(wait_for_call_starting("InsertFileItem " + (home() / "tree" / "file").string()));
  fs::remove_all(tree);
  window_->hold_file_rows(false);
  expect_a_later_file_arrives(home());

  // Each file of the tree arrives or fails in its turn. The subfolder was
  // listed before the removal; it may have gone before it was walked, and
  // then its failure names it instead of its file.
  for (const auto& [relative, bytes] : files) {
    const fs::path output = home() / "tree" / relative;
    const fs::path named = relative.has_parent_path() ? tree / relative.parent_path() : tree / relative;
    EXPECT_TRUE(eventually([&] { return fs::exists(output) || reported(named); })) << relative;
  }
  std::size_t arrived = 0;
  for (const auto& [relative, bytes] : files) {
    SCOPED_TRACE(relative.string());
    const fs::path output = home() / "tree" / relative;
    if (!fs::exists(output)) continue;
    KeyEngine engine;
    ASSERT_TRUE(decrypt_file(*context_, output.string(), engine, std::nullopt));
    EXPECT_TRUE(engine.outputBuffer == bytes) << "arrived with other bytes";
    EXPECT_FALSE(reported(tree / relative)) << "arrived, yet reported as failed";
    ++arrived;
  }
  EXPECT_GE(arrived, 1u);
  EXPECT_LE(arrived, file_work_threads()) << "a file was read after the removal";
  for (const auto& entry : fs::recursive_directory_iterator(home()))
    EXPECT_FALSE(entry.path().string().ends_with(".morvatmp")) << entry.path();
}

TEST_F(WorkerFaultTest, AKeypicDeletedUnderABindingFailsEveryFileUntilItIsBack) {
  start_drive();
  bind(home());
  const fs::path keypic = home() / ".keypics" / Keypic;
  const fs::path spare = temp_.path() / "spare" / Keypic;
  fs::create_directories(spare.parent_path());
  fs::copy_file(keypic, spare);
  publish_pair("EncryptUnknownSrc", outside_file("before.txt", "encrypted before"), "EncryptUnknownDst", home());
  ASSERT_TRUE(wait_for_logs("... encrypt took "));

  rms::publish("KeyPicDelete", keypic.string());
  ASSERT_TRUE(eventually([&] { return !fs::exists(keypic); }));
  outside_file("tree/a.txt", "a");
  outside_file("tree/b.txt", "b");
  publish_pair("EncryptUnknownSrc", temp_.path() / "outside" / "tree", "EncryptUnknownDst", home());
  EXPECT_TRUE(wait_for_logs("QuorVane encrypt exception:File not found: " + keypic.string(), 2));
  KeyEngine withoutKeypic;
  EXPECT_FALSE(decrypt_file(*context_, "before.txt", withoutKeypic, std::nullopt));
  EXPECT_TRUE(wait_for_logs("QuorVane decrypt exception:File not found: " + keypic.string()));
  EXPECT_TRUE(fs::is_empty(home() / "tree" / ".keypics"));
  EXPECT_EQ(std::distance(fs::directory_iterator(home() / "tree"), fs::directory_iterator()), 1);

  publish_pair("KeyPicCopySrc", spare, "KeyPicCopyDst", home());
  ASSERT_TRUE(eventually([&] { return fs::exists(keypic); }));
  expect_a_later_file_arrives(home());
  KeyEngine withKeypic;
  ASSERT_TRUE(decrypt_file(*context_, "before.txt", withKeypic, std::nullopt));
  EXPECT_EQ(withKeypic.outputBuffer, "encrypted before");
}

TEST_F(WorkerFaultTest, ABindingThatRunsOutMidTreeStopsEveryFileAfterIt) {
  // The test clock passes the binding's end the moment the first file of
  // the tree is shown in the file view, which a file thread does right
  // after writing it. Files whose binding was looked up before that may
  // still arrive, at most one per file thread; every file after them fails.
  const auto aFileIsShown = [window = window_] {
    const auto calls = window->calls();
    return std::any_of(calls.begin(), calls.end(), [](const std::string& call) {
      return call.starts_with("InsertFileItem ") && call.ends_with(" file");
    });
  };
  context_ = make_context();
  context_->clock = [aFileIsShown] {
    return std::chrono::system_clock::time_point(aFileIsShown() ? MayFirst13h + 601s : MayFirst13h);
  };
  start_services(*context_, home().string());
  writeNoisyPpm(home() / ".keypics" / Keypic, 200, 200, 7);
  bind(home());
  const fs::path shown = home() / "tree";
  open_folder(shown);

  std::vector<fs::path> sources;
  for (std::size_t file = 0; file < file_work_threads() + 3; ++file)
    sources.push_back(outside_file(fmt::format("tree/{}.txt", file), "text"));
  publish_pair("EncryptUnknownSrc", temp_.path() / "outside" / "tree", "EncryptUnknownDst", home());
  const auto error_of = [](const fs::path& source) {
    return "ERROR: no valid binding available on encrypt of '" + source.string() + "'";
  };
  for (const fs::path& source : sources)
    EXPECT_TRUE(eventually([&] { return fs::exists(shown / source.filename()) || log_count(error_of(source)) > 0; }));
  std::size_t arrived = 0;
  for (const fs::path& source : sources) {
    const bool here = fs::exists(shown / source.filename());
    arrived += here ? 1 : 0;
    EXPECT_EQ(log_count(error_of(source)), here ? 0u : 1u) << source;
  }
  EXPECT_GE(arrived, 1u);
  EXPECT_LE(arrived, file_work_threads());

  // A new binding, valid at the clock's new time, lets the next file in.
  const std::int64_t later =
      std::chrono::duration_cast<std::chrono::seconds>(MayFirst13h.time_since_epoch()).count() + 1200;
  rms::publish_group({rms::Event("KeyPicBind1", home().string()), rms::Event("KeyPicBind2", Keypic),
                      rms::Event("KeyPicBind3", Pin), rms::Event("KeyPicBind4", later)});
  ASSERT_TRUE(eventually([&] { return find_binding(*context_, home().string(), true).found; }));
  expect_a_later_file_arrives(shown);
}

}  // namespace
}  // namespace morva::test
