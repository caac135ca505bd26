#pragma once

#include <filesystem>

namespace morva {

// The drive's home folder: "MorvaDrive" in the user's profile folder, which
// is "USERPROFILE" when that is set, otherwise $HOME, otherwise the current
// directory. A variable that is set but empty gives the relative
// "MorvaDrive", which also lies in the current directory.
std::filesystem::path home_folder();

}  // namespace morva
