/*
 * Builds the descriptor of one dragged entry: its path relative to the base, whether it is a
 * folder, its write time cut to whole seconds and, for a file, the size the receiver will get.
 */
#include "ui/dragdrop/drag_descriptor.h"

namespace morva {

namespace fs = std::filesystem;

std::uint64_t encryption_overhead(std::int32_t encryption) {
  switch (encryption) {
    case 0: return 48;
    case 1: return 64;
    default: return 112;
  }
}

DragDescriptor describe_drag_entry(const fs::path& entry, const fs::path& base, bool decrypting,
                                   std::int32_t encryption) {
  DragDescriptor descriptor;
  descriptor.name = entry.lexically_relative(base);
  // fs::status follows links, so a link to a folder is described as a folder.
  descriptor.isFolder = fs::is_directory(fs::status(entry));
  descriptor.writeTime =
      std::chrono::floor<std::chrono::seconds>(std::chrono::file_clock::to_sys(fs::last_write_time(entry)));
  if (!descriptor.isFolder) {
    const std::uint64_t stored = fs::file_size(entry);
    const std::uint64_t overhead = decrypting ? encryption_overhead(encryption) : 0;
    // Decrypting a 1000-byte file with choice 1 gives 1000 − 64 = 936. A 40-byte file with a
    // 48-byte overhead gives 0 instead of wrapping around.
    descriptor.size = stored > overhead ? stored - overhead : 0;
  }
  return descriptor;
}

}  // namespace morva
