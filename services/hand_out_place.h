#pragma once

// Where decrypted copies of drive files go: a folder of this user's only,
// never inside the drive (which is often synced), chosen once at start.

#include <filesystem>
#include <string>
#include <vector>

namespace morva {

struct HandOutPlace {
  std::filesystem::path folder;  // absolute
  // Why it is not where it would usually be, for the log.
  std::vector<std::string> notes;
};

// "MorvaDrive-<user id>" in $XDG_RUNTIME_DIR when that is set (a per-user
// folder in memory, emptied at logout), otherwise in the temporary folder;
// a parent that lies inside the drive `drive` is passed over for the next
// one, the last being "/tmp". The folder is made readable by this user only
// (0700); when that name is taken by anything but such a folder (another
// user's, a link, a file, one open to others), a fresh folder with a random
// name, "MorvaDrive-<user id>-XXXXXX", is made beside it instead. Throws
// std::filesystem::filesystem_error "mkdtemp" when not even that can be
// made, and "canonical" when the drive cannot be resolved.
HandOutPlace choose_hand_out_place(const std::filesystem::path& drive);

}  // namespace morva
