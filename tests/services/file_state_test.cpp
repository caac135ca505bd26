// Hashing a file, which may be a decrypted copy, leaves none of its bytes
// behind in the memory the hashing used.
#include "services/file_state.h"

#include <gtest/gtest.h>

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
  const std::string marker = "plaintext of an opened copy 8Hq2";
  std::string content;
  while (content.size() < (std::size_t{1} << 17)) content += marker;
  test::writeFile(dir / "copy", content);

  const std::optional<FileState> state = state_of_file(dir / "copy");
  ASSERT_TRUE(state);
  EXPECT_EQ(state->size, content.size());
  EXPECT_FALSE(stack_below_holds(marker));
}

}  // namespace
}  // namespace morva
