// Files and folders for tests: a private temporary folder removed afterwards,
// and whole-file reads and writes.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace morva::test {

// Makes a uniquely named folder under the system temporary folder and removes it with all its
// contents at destruction; copying is deleted, so only one object removes it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "morva-test-XXXXXX").string();
    // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable string.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    // Errors are ignored so that the destructor never throws, for example when a test has already
    // removed the folder.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A path that cannot be opened throws instead of giving an empty string.
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Deterministic bytes of any length.
inline std::string patternBytes(std::size_t size, unsigned seed = 1) {
  std::string bytes(size, '\0');
  // The seed is scrambled first, then each step is a 32-bit linear congruential step whose top 8
  // bits become the byte; unsigned arithmetic wraps.
  unsigned state = seed * 2654435761u + 1;
  for (auto& b : bytes) {
    state = state * 1664525u + 1013904223u;
    b = static_cast<char>(state >> 24);
  }
  return bytes;
}

// Many bytes, made quickly also in sanitizer builds: one block of
// patternBytes repeated.
inline std::string repeatedPatternBytes(std::size_t size, unsigned seed = 1) {
  const std::string block = patternBytes(std::size_t{1} << 16, seed);
  std::string bytes;
  // Whole 65536-byte blocks are appended and then only the remainder: for 100000 bytes, one block
  // and then 34464 bytes.
  bytes.reserve(size);
  while (bytes.size() < size) bytes.append(block, 0, std::min(block.size(), size - bytes.size()));
  return bytes;
}

}  // namespace morva::test
