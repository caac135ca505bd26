// Reading a source file: a file that changes while it is read, such as one
// still being written, is refused instead of being taken cut short.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "engine/file_io.h"
#include "test_files.h"

namespace morva {
namespace {

namespace fs = std::filesystem;

std::string readAll(FileSource& source) {
  std::string bytes(source.remaining(), '\0');
  source.read(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
  return bytes;
}

TEST(FileSource, ReadsTheWholeFileAsItStood) {
  test::TempDir dir;
  for (const std::string& content : {std::string(), test::patternBytes(5000)}) {
    test::writeFile(dir / "source", content);
    FileSource source(dir / "source");
    EXPECT_EQ(readAll(source), content);
  }
}

TEST(FileSource, AFileChangedWhileItIsReadIsRefused) {
  struct Change {
    const char* name;
    std::function<void(const fs::path&)> apply;
    std::string message;
  };
  test::TempDir dir;
  const fs::path path = dir.path() / "source";
  const std::string changed = path.string() + " changed while it was read; try again once it is complete";
  const Change changes[] = {
      {"grown", [](const fs::path& file) { std::ofstream(file, std::ios::app) << "more"; }, changed},
      {"rewritten in place",
       [](const fs::path& file) { std::fstream(file, std::ios::in | std::ios::out | std::ios::binary) << "XY"; },
       changed},
      {"shrunk", [](const fs::path& file) { fs::resize_file(file, 10); },
       "Unable to read " + path.string() + ": the file ended early"},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    test::writeFile(path, test::patternBytes(4000));
    // Written long ago, so that a change now gives it another time.
    fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(24));
    FileSource source(path.string());
    std::uint8_t half[2000];
    source.read(half, sizeof half);
    change.apply(path);
    try {
      source.read(half, sizeof half);
      ADD_FAILURE() << "read to the end";
    } catch (const std::exception& error) {
      EXPECT_EQ(error.what(), change.message);
    }
  }
}

}  // namespace
}  // namespace morva
