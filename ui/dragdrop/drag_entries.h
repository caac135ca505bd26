#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace morva {

// The entries of a drag out of the folder `base`: base / name for each of
// the names in the given order, except ".keypics"; each folder is followed
// at once by its contents, recursively and in directory order, each folder
// before its own contents, without any ".keypics". Links to folders are not
// followed. Throws std::filesystem::filesystem_error
// "directory_iterator::directory_iterator" when a folder cannot be listed.
std::vector<std::filesystem::path> collect_drag_entries(const std::filesystem::path& base,
                                                        const std::vector<std::string>& names);

}  // namespace morva
