#pragma once

#include <filesystem>

namespace morva {

// The folder for decrypted copies of drive files: "MorvaDrive-<user id>" in
// the system's temporary folder, which every user shares. It is created
// readable by this user only (0700), and a folder found there is used only
// when it is a real folder of this user, its permissions narrowed to 0700.
// Throws std::filesystem::filesystem_error "create_directory" or "open",
// and std::runtime_error when what is there is not this user's folder.
std::filesystem::path private_temp_folder();

}  // namespace morva
