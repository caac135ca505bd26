// A burst of work from several threads at once: two threads drop small files
// into twenty bound drive folders while a third opens folders and adds
// keypics. Afterwards every file lies in its folder exactly once, encrypted,
// and decrypts to its source bytes, and every kind of worker still handles
// a request.
#include <fmt/format.h>
#include <gmock/gmock.h>

#include <chrono>
#include <iostream>
#include <set>
#include <thread>
#include <vector>

#include "drive_fixture.h"
#include "engine/key_engine.h"
#include "services/decryption.h"
#include "services/settings.h"

namespace morva::test {
namespace {

using ::testing::IsEmpty;

constexpr int Files = 2000;
constexpr int Folders = 20;
// Folder openings spread over the burst, the first of them each adding a
// picture to the opened folder's keypic store.
constexpr int Openings = 100;
constexpr int AddedKeypics = 40;
// The sanitizer builds run many times slower than the normal one.
constexpr std::chrono::seconds Patience{120};
// AES-GCM: 32 hexadecimal digits of nonce text and a 16-byte tag.
constexpr std::size_t AesOverhead = 48;
// 48 x 48 pixels allow exactly one key of lowxor (2304 / 768 / 2): the
// smallest keypic and pool, so that each file's harvest is quick.
constexpr std::uint64_t KeypicSide = 48;
constexpr std::int32_t OneKey = 1;

class SoakTest : public DriveTest {
 protected:
  SoakTest() { keyPoolSize = OneKey; }

  void SetUp() override {
    start_drive();
    context_->verboseLogging = false;  // the drops' traces would only fill the recorded log
    drive_ = fs::canonical(home());
    for (int k = 0; k < Folders; ++k) {
      const fs::path folder = drive_ / fmt::format("folder{:02}", k);
      fs::create_directories(folder / ".keypics");
      writeNoisyPpm(folder / ".keypics" / Keypic, KeypicSide, KeypicSide, static_cast<unsigned>(k + 1));
      bind(folder);
      folders_.push_back(folder);
    }
    for (int i = 0; i < Files; ++i) sources_.push_back(outside_file(fmt::format("drops/file{:04}.bin", i), content(i)));
    for (int j = 0; j < AddedKeypics; ++j) {
      pictures_.push_back(temp_.path() / "pictures" / fmt::format("added{:02}.ppm", j));
      fs::create_directories(pictures_.back().parent_path());
      // Pixels enough for the test's keys, or the drop is refused.
      writeNoisyPpm(pictures_.back(), 160, 160, static_cast<unsigned>(100 + j));
    }
  }

  // Small files of many sizes, each with its own bytes.
  static std::string content(int i) { return patternBytes(static_cast<std::size_t>(1 + i * 7 % 300), i + 1); }
  const fs::path& folder_of(int i) const { return folders_[static_cast<std::size_t>(i % Folders)]; }
  fs::path drive_file(int i) const { return folder_of(i) / sources_[static_cast<std::size_t>(i)].filename(); }

  // Each dropped file ends in exactly one of these lines.
  std::size_t outcomes() const {
    std::size_t count = 0;
    for (const std::string& line : window_->log_lines())
      if (line.find("... encrypt took ") != std::string::npos ||
          line.find("QuorVane encrypt exception:") != std::string::npos || line.find("ERROR: ") != std::string::npos)
        ++count;
    return count;
  }

  std::vector<std::string> error_lines() const {
    std::vector<std::string> lines = window_->log_lines();
    std::erase_if(lines, [](const std::string& line) {
      return line.find("ERROR") == std::string::npos && line.find("exception") == std::string::npos;
    });
    return lines;
  }

  // The folder's entries other than its keypic store.
  static std::set<std::string> stored_names(const fs::path& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
      if (entry.path().filename() != ".keypics") names.insert(entry.path().filename().string());
    return names;
  }

  void add_keypic(const fs::path& picture, const fs::path& folder) {
    rms::publish_group({rms::Event("KeyPicCopySrc", picture.string()), rms::Event("KeyPicCopyDst", folder.string()),
                        rms::Event("KeyPicDecode", picture.string()),
                        rms::Event("KeyPicDecodeShadow", folder.string())});
  }

  void expect_every_worker_still_answers();

  fs::path drive_;
  std::vector<fs::path> folders_;
  std::vector<fs::path> sources_;
  std::vector<fs::path> pictures_;
};

// One request for every kind of worker; each must be carried out.
void SoakTest::expect_every_worker_still_answers() {
  const auto soon = [](auto condition) { return eventually(condition, Patience); };
  const auto logged = [&](const std::string& text) { return soon([&] { return log_count(text) > 0; }); };
  const fs::path last = drive_ / "last";
  const fs::path picture = temp_.path() / "pictures" / "final.ppm";
  writeNoisyPpm(picture, 160, 160, 999);
  const fs::path keypic = folders_[0] / ".keypics" / "final.ppm";

  rms::publish_group({rms::Event("FolderNew1", drive_.string()), rms::Event("FolderNew2", "last")});
  ASSERT_TRUE(soon([&] { return fs::is_directory(last / ".keypics"); })) << "FolderNew*";
  writeNoisyPpm(last / ".keypics" / Keypic, KeypicSide, KeypicSide, 77);
  bind(last);  // KeyPicBind*, and the log worker whose lines the binding waits for

  publish_pair("EncryptUnknownSrc", outside_file("final.bin", "one more"), "EncryptUnknownDst", last);
  EXPECT_TRUE(soon([&] { return fs::exists(last / "final.bin"); })) << "EncryptUnknown*, EncryptFile*";
  publish_pair("CopyUnknownSrc", drive_file(0), "CopyUnknownDst", last);
  EXPECT_TRUE(soon([&] { return fs::exists(last / drive_file(0).filename()); })) << "CopyUnknown*, CopyFile*";

  add_keypic(picture, folders_[0]);
  EXPECT_TRUE(soon([&] { return fs::exists(keypic); })) << "KeyPicCopy*";
  EXPECT_TRUE(soon([&] { return called(fmt::format("AddKeypicIcon 128x128 {} false", picture.string())); }))
      << "KeyPicDecode*, KeyPicShrink*, KeyPicIcon*";

  rms::publish("KeyPicClipboardCopy", keypic.string());
  EXPECT_TRUE(logged("Adding to clipboard [keypic] " + keypic.string())) << "KeyPicClipboardCopy";
  rms::publish("KeyPicClipboardPaste", last.string());
  EXPECT_TRUE(logged("Pasting 1 items from clipboard to " + last.string())) << "KeyPicClipboardPaste";
  EXPECT_TRUE(soon([&] { return fs::exists(last / ".keypics" / "final.ppm"); }));
  rms::publish("KeyPicClipboardClear");
  EXPECT_TRUE(logged("Clearing 1 items from clipboard!")) << "KeyPicClipboardClear";

  rms::publish("KeyPicDelete", keypic.string());
  EXPECT_TRUE(soon([&] { return !fs::exists(keypic); })) << "KeyPicDelete";
  rms::publish("UnknownDelete", (last / "final.bin").string());
  EXPECT_TRUE(soon([&] { return !fs::exists(last / "final.bin"); })) << "UnknownDelete";
  rms::publish("FolderOpen", last.string());
  EXPECT_TRUE(logged("Opening " + last.string())) << "FolderOpen";
}

TEST_F(SoakTest, TwoThreadsDropThousandsOfFilesWhileFoldersOpenAndKeypicsArrive) {
  const auto start = std::chrono::steady_clock::now();
  const auto drop_every_other = [&](int first) {
    for (int i = first; i < Files; i += 2)
      publish_pair("EncryptUnknownSrc", sources_[static_cast<std::size_t>(i)], "EncryptUnknownDst", folder_of(i));
  };
  std::vector<fs::path> addedKeypics;  // the opener's, read after it has ended
  std::size_t openings = 0;            // the same
  {
    std::jthread opener([&](std::stop_token stop) {
      for (int round = 0; round < Openings && !stop.stop_requested(); ++round) {
        // Paced by the files done, so that the openings last as long as the burst.
        while (outcomes() < static_cast<std::size_t>(round * Files / Openings) && !stop.stop_requested())
          std::this_thread::sleep_for(10ms);
        const fs::path& folder = folder_of(round);
        rms::publish("FolderOpen", folder.string());
        ++openings;
        if (round < AddedKeypics) {
          const fs::path& picture = pictures_[static_cast<std::size_t>(round)];
          add_keypic(picture, folder);
          addedKeypics.push_back(folder / ".keypics" / picture.filename());
        }
      }
    });
    {
      std::jthread first(drop_every_other, 0);
      std::jthread second(drop_every_other, 1);
    }
    ASSERT_TRUE(eventually([&] { return outcomes() >= Files; }, 4 * Patience)) << outcomes() << " of " << Files;
  }
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::cout << fmt::format("[ soak     ] {} files in {} folders encrypted in {:.1f}s\n", Files, Folders, seconds);
  // Every opening done: the checks below choose the folder shown themselves.
  ASSERT_TRUE(eventually([&] { return log_count("Opening ") >= openings; }, Patience)) << log_count("Opening ");

  EXPECT_THAT(error_lines(), IsEmpty());
  for (int k = 0; k < Folders; ++k) {
    std::set<std::string> expected;
    for (int i = k; i < Files; i += Folders) expected.insert(drive_file(i).filename().string());
    EXPECT_EQ(stored_names(folder_of(k)), expected) << folder_of(k);
  }
  std::vector<std::string> wrong;
  for (int i = 0; i < Files; ++i) {
    const std::string stored = readFile(drive_file(i));
    if (stored == content(i) || stored.size() != content(i).size() + AesOverhead)
      wrong.push_back(drive_file(i).string() + " is not its source encrypted");
  }
  for (int k = 0; k < Folders; ++k) {
    fs::current_path(folder_of(k));  // decryption uses the binding of the folder shown
    for (int i = k; i < Files; i += Folders) {
      KeyEngine engine;
      if (!decrypt_file(*context_, drive_file(i).string(), engine, std::nullopt) || engine.outputBuffer != content(i))
        wrong.push_back(drive_file(i).string() + " does not decrypt to its source");
    }
  }
  EXPECT_THAT(wrong, IsEmpty());
  for (const fs::path& keypic : addedKeypics)
    EXPECT_TRUE(eventually([&] { return fs::exists(keypic); }, Patience)) << keypic;

  expect_every_worker_still_answers();
}

}  // namespace
}  // namespace morva::test
