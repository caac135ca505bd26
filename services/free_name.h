#pragma once

// A name for a file that must not take the place of one already there:
// "notes.txt" is taken, so "notes (2).txt", then "notes (3).txt", ...

#include <filesystem>

namespace morva {

// The first of "<stem> (2)<extension>", "<stem> (3)<extension>", ... beside
// `taken` that names nothing (not even a dangling link): "notes (2).txt",
// "notes (2)" for a name without extension, ".bashrc (2)" for a hidden name.
// The name is only free at the moment it is looked at: whoever takes it must
// take it exclusively.
std::filesystem::path free_name_beside(const std::filesystem::path& taken);

}  // namespace morva
