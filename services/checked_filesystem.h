#pragma once

// File-system calls whose failures raise std::filesystem::filesystem_error
// named after the operation ("exists", "create_directory", ...), the names
// under which the services report them.

#include <filesystem>

namespace morva::checked {

// The path made absolute against the current directory. Raises "absolute".
std::filesystem::path absolute(const std::filesystem::path& path);

// Whether the path exists. A status that cannot be read for a reason other
// than a missing path raises "exists".
bool exists(const std::filesystem::path& path);

// Creates one folder; an existing folder is reused. Raises
// "create_directory" (also when something other than a folder is there).
void create_directory(const std::filesystem::path& path);

// Makes the path the process's current directory. Raises
// "current_path(const path&)".
void current_path(const std::filesystem::path& path);

}  // namespace morva::checked
