#pragma once

#include <filesystem>

#include "services/file_placement.h"

namespace morva {

// Copies a file to a new name without ever replacing what is there: the
// bytes go into a hidden temporary file beside the target, which then takes
// the target's name only if that name is still free. A failed copy leaves
// no partial file under the target's name. The copy is readable and
// writable by the owner only, and has the source's last-write time when it
// appears. Raises
// std::filesystem::filesystem_error "copy_file" (with "File exists" when the
// target exists).
void copy_without_overwrite(const std::filesystem::path& source, const std::filesystem::path& target);

// The same, except that a taken target name is dealt with as `taken` says
// (file_placement.h); returns the name the copy took.
std::filesystem::path copy_to_name(const std::filesystem::path& source, const std::filesystem::path& target,
                                   TakenName taken);

}  // namespace morva
