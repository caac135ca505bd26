#pragma once

// A file to read whose path may name drive content. A link planted in the
// drive must not lead a read out of it: such a path is opened once, the
// place where the kernel reports the opened file to lie must be inside the
// drive, and the reader then reads that very open file through its
// descriptor's path, so that a link swapped in after the check is never
// read. A path outside the drive is the user's own choice and is read as it
// is.

#include <filesystem>
#include <string_view>

#include "engine/open_descriptor.h"

namespace morva {

struct ServiceContext;

class SourceFile {
 public:
  // Throws std::invalid_argument "Unable to open <path>: <reason>" when a path inside
  // the drive cannot be opened, the refusal of require_location_inside_drive
  // when it leads out of the drive, and std::filesystem::filesystem_error
  // "read_symlink" when the opened file's place cannot be told.
  SourceFile(const ServiceContext& context, const std::filesystem::path& path, std::string_view consequence);

  // What to open to read the file: "/proc/self/fd/<n>" for drive content,
  // valid while this object lives; the path itself otherwise.
  const std::filesystem::path& path() const { return readable_; }

 private:
  OpenDescriptor opened_;
  std::filesystem::path readable_;
};

}  // namespace morva
