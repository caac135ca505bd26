/*
 * Compares two files byte by byte. Sizes are compared first, since files of different sizes cannot
 * match, then both files are read in binary, 64 KiB at a time.
 */
#include "services/same_content.h"

#include <algorithm>
#include <array>
#include <fstream>

namespace morva {

bool same_content(const std::filesystem::path& first, const std::filesystem::path& second) noexcept {
  try {
    std::error_code error;
    const auto size = std::filesystem::file_size(first, error);
    // Either size failing gives false. The second call reuses error, so error is checked again
    // after the comparison.
    if (error || std::filesystem::file_size(second, error) != size || error) return false;
    std::ifstream firstStream(first, std::ios::binary);
    std::ifstream secondStream(second, std::ios::binary);
    std::array<char, 65536> firstChunk{};
    std::array<char, 65536> secondChunk{};
    // Two empty files compare equal without any read.
    for (std::uintmax_t left = size; left > 0;) {
      const auto chunk = static_cast<std::streamsize>(std::min<std::uintmax_t>(left, firstChunk.size()));
      // A short read on either stream, such as a file that shrank after its size was taken, ends
      // in false.
      if (!firstStream.read(firstChunk.data(), chunk) || !secondStream.read(secondChunk.data(), chunk) ||
          !std::equal(firstChunk.begin(), firstChunk.begin() + chunk, secondChunk.begin()))
        return false;
      left -= static_cast<std::uintmax_t>(chunk);
    }
    return true;
  } catch (...) {
    // Every exception becomes false, so nothing leaves this noexcept function.
    return false;
  }
}

}  // namespace morva
