#pragma once

#include <filesystem>

namespace morva {

// The folder's path relative to the home folder, both in weakly canonical
// form; the home folder itself gives ".".
std::filesystem::path relative_to_home(const std::filesystem::path& folder, const std::filesystem::path& home);

}  // namespace morva
