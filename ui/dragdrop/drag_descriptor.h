#pragma once

// What a drag out of the file view tells the receiving side about each
// entry before its contents are asked for.

#include <chrono>
#include <cstdint>
#include <filesystem>

namespace morva {

struct DragDescriptor {
  // The entry's path relative to the drag's base folder.
  std::filesystem::path name;
  bool isFolder = false;
  // The last write time without its fraction of a second.
  std::chrono::sys_seconds writeTime;
  // 0 for a folder. For a file the stored size, less the encryption
  // overhead when the drag decrypts; a file shorter than the overhead
  // (which cannot decrypt) is described with 0.
  std::uint64_t size = 0;
};

// The bytes by which a file encrypted with the cipher choice (the context's
// `encryption`: 0, 1, or 2 for both layered) exceeds its plain contents:
// 48, 64 or 112.
std::uint64_t encryption_overhead(std::int32_t encryption);

// Describes the entry, which lies in `base` or below it. Throws
// std::filesystem::filesystem_error "last_write_time" or "file_size" when
// the entry cannot be read.
DragDescriptor describe_drag_entry(const std::filesystem::path& entry, const std::filesystem::path& base,
                                   bool decrypting, std::int32_t encryption);

}  // namespace morva
