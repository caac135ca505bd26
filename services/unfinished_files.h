#pragma once

// Clean-up of writes that an earlier run left unfinished. Every file the
// drive writes first exists as a hidden temporary file beside its target and
// takes the target's name only when it is complete; a run that ends in the
// middle (a crash, a kill) leaves that temporary file behind.

#include <filesystem>

namespace morva {

// Removes every such temporary file below `home` (the drive's home folder,
// or the private folder of handed-out files): only regular
// files owned by this user, found and removed without following links. Publishes "Log"
// with "Removed unfinished temporary file <path> left by an earlier run"
// for each, and an "ERROR: " line for one that cannot be removed or a part
// of the tree that cannot be searched; never throws for either. Call it
// while no worker writes, because it cannot tell a write in progress from
// an interrupted one.
void remove_unfinished_files(const std::filesystem::path& home);

}  // namespace morva
