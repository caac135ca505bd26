#pragma once

// Telling whether a file changed: its size and the SHA-256 digest of its
// bytes. Size and write time alone would miss an edit that keeps the size
// and lands within the time stamp's granularity.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace morva {

struct FileState {
  std::uint64_t size = 0;
  std::string sha256;  // hexadecimal text
  bool operator==(const FileState&) const = default;
};

// The state of the file open as `descriptor`, read from where the
// descriptor stands to the end; none when it is not a regular file or a
// read fails.
std::optional<FileState> state_of_open_file(int descriptor);

// The state of the regular file at `path`, a link at its end not followed;
// none when there is no such file or it cannot be read.
std::optional<FileState> state_of_file(const std::filesystem::path& path);

}  // namespace morva
