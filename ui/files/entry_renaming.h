#pragma once

// Renaming a file or folder of the folder shown. A drive file's stored form
// binds no name, so a rename needs no keys. A rename never replaces another
// entry, and never gives a name that the drive keeps for itself.

#include <filesystem>
#include <string>

namespace morva {

// Renames folder/name to folder/newName. Refused with std::invalid_argument,
// whose message says why in the user's words: an empty name, "." and "..",
// a name with "/", the name of an existing entry, and the drive's own names
// (its keypic store, its unfinished outputs, a sync client's files). An
// entry that appears under the new name meanwhile is never replaced: the
// rename then fails with std::filesystem::filesystem_error "rename".
void rename_entry(const std::filesystem::path& folder, const std::string& name, const std::string& newName);

}  // namespace morva
