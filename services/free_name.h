#pragma once

// A name beside a taken one, as file managers choose it when both files are
// kept: "notes.txt" gives "notes (2).txt", then "notes (3).txt", and so on.

#include <filesystem>

namespace morva {

// The first of "<stem> (2)<extension>", "<stem> (3)<extension>", ... in the
// folder of `taken` that names nothing, not even a dangling link: "notes
// (2).txt", "notes (2)" for a name without extension, ".bashrc (2)" for a
// hidden name. Only a
// hint: whoever writes there must still create it exclusively, since another
// writer may take it first. Throws std::filesystem::filesystem_error
// "symlink_status" when the folder cannot be looked into.
std::filesystem::path free_name_beside(const std::filesystem::path& taken);

}  // namespace morva
