// Hashing a file, which may be a decrypted copy, leaves none of its bytes
// behind in the memory the hashing used.
#include "services/file_state.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <string>
#include <string_view>

#include "test_files.h"

namespace morva {
namespace {

// Whether the stack below the caller still holds the pattern: what the
// calls made before from the same frame left there.
[[gnu::noinline]] bool stack_below_holds(std::string_view pattern) {
  std::array<char, 1 << 18> below;
  asm volatile("" : : "r"(below.data()) : "memory");  // read as it was left
  return std::string_view(below.data(), below.size()).find(pattern) != std::string_view::npos;
}

TEST(FileState, HashingLeavesNoneOfTheFilesBytesOnTheStack) {
  test::TempDir dir;
  // Made and written without passing through the stack, so that only the
  // hashing can leave it there.
  std::string content(std::size_t{1} << 17, '\0');
  for (std::size_t at = 0; at < content.size(); ++at) content[at] = static_cast<char>((at % 64) * 37 + 11);
  const int file = ::open((dir / "copy").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(file, 0);
  ASSERT_EQ(::write(file, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  ::close(file);
  const std::string_view pattern = std::string_view(content).substr(0, 32);
  ASSERT_FALSE(stack_below_holds(pattern));

  const std::optional<FileState> state = state_of_file(dir / "copy");
  ASSERT_TRUE(state);
  EXPECT_EQ(state->size, content.size());
  EXPECT_FALSE(stack_below_holds(pattern));
}

}  // namespace
}  // namespace morva
