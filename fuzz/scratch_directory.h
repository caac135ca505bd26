// A private temporary folder for the files a harness needs, removed when the harness exits
// normally (after a crash it stays, for a look at what was there).
#pragma once

#include <filesystem>

namespace morva::fuzz {

const std::filesystem::path& scratchDirectory();

}  // namespace morva::fuzz
