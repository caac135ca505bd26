#pragma once

#include <filesystem>

namespace morva {

// The folder's path relative to the home folder, both in weakly canonical
// form; the home folder itself gives ".".
std::filesystem::path relative_to_home(const std::filesystem::path& folder, const std::filesystem::path& home);

// Whether the folder is the one shown: the current directory, as the
// folder-open worker gives it, absolute and canonical. A lexical test,
// which no missing folder makes fail.
bool is_folder_shown(const std::filesystem::path& folder);

}  // namespace morva
