// The services on a bus arena far too small for what is asked of them: a
// dropped folder of thousands of files with long names must still end with
// every file encrypted or named in an "ERROR: " line, and a message must
// reach the log pane when the bus has no room for it. A program of its own,
// as the arena is made once per process.
#include <fmt/format.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bus/arena.h"
#include "drive_fixture.h"
#include "services/service_log.h"

namespace morva::test {
namespace {

// Room for the 17 queues and a few dozen pages of events: well below what
// the drop's requests take at once.
constexpr std::uint32_t SmallArenaPages = 48;
constexpr int Files = 3000;
// The sanitizer builds run many times slower than the normal one.
constexpr std::chrono::seconds Patience{240};
// 48 x 48 pixels allow exactly one key of lowxor: each file's harvest is quick.
constexpr std::uint64_t KeypicSide = 48;

class FullBusTest : public DriveTest {
 protected:
  FullBusTest() { keyPoolSize = 1; }

  void start_small_drive() {
    context_ = make_context();
    context_->busPages = SmallArenaPages;
    start_services(*context_, home().string());
    writeNoisyPpm(home() / ".keypics" / Keypic, KeypicSide, KeypicSide, 7);
  }

  // The dropped files that are neither in the drive folder nor named in an
  // "ERROR: " line.
  std::size_t unaccounted(const std::vector<fs::path>& sources, const fs::path& folder) const {
    std::string errors;
    for (const std::string& line : window_->log_lines())
      if (line.find("ERROR: ") != std::string::npos) errors += line;
    return static_cast<std::size_t>(std::count_if(sources.begin(), sources.end(), [&](const fs::path& source) {
      return !fs::exists(folder / source.filename()) && errors.find("'" + source.string() + "'") == std::string::npos;
    }));
  }
};

TEST_F(FullBusTest, EveryFileOfAHugeDroppedFolderIsEncryptedOrNamedInAnError) {
  start_small_drive();
  bind(home());
  std::vector<fs::path> sources;
  for (int i = 0; i < Files; ++i)
    sources.push_back(outside_file(fs::path("huge") / fmt::format("{:04}_{}", i, std::string(180, 'n')), "tiny"));

  publish_pair("EncryptUnknownSrc", sources.front().parent_path(), "EncryptUnknownDst", home());
  const fs::path folder = home() / "huge";
  EXPECT_TRUE(eventually([&] { return unaccounted(sources, folder) == 0; }, Patience))
      << unaccounted(sources, folder) << " of " << Files << " files unaccounted for";
  EXPECT_TRUE(wait_for_logs("... encrypt took ", 1));
}

TEST_F(FullBusTest, AMessageWithoutRoomInTheBusGoesStraightToTheLogPane) {
  start_small_drive();
  rms::free_block(rms::alloc_block(1, 4));  // a page of blocks for the tag "Log" exists
  const std::vector<std::uint32_t> pages = [] {
    std::vector<std::uint32_t> taken;
    while (const std::uint32_t page = rms::alloc_page()) taken.push_back(page);
    return taken;
  }();
  std::vector<rms::RMsHandle> blocks;
  while (const rms::RMsHandle block = rms::alloc_block(1, 4)) blocks.push_back(block);

  publish_log("ERROR: said while the bus is full");
  EXPECT_TRUE(wait_for_logs("ERROR: said while the bus is full"));
  {
    LogBatch oneFile;
    publish_log("Encrypting one file...");
    publish_log("... encrypt took 1ms");
  }
  const std::vector<std::string> lines = messages();
  ASSERT_GE(lines.size(), 2u);  // the batch's lines, together and in order
  EXPECT_THAT(lines[lines.size() - 2], ::testing::HasSubstr("Encrypting one file..."));
  EXPECT_THAT(lines.back(), ::testing::HasSubstr("... encrypt took 1ms"));

  for (const rms::RMsHandle block : blocks) rms::free_block(block);
  for (const std::uint32_t page : pages) rms::free_page(page);
}

}  // namespace
}  // namespace morva::test
