#pragma once

#include <filesystem>

#include "services/decryption.h"

namespace morva {

struct ServiceContext;

// Opens a drive file of the current directory for the user: with a valid
// binding it is decrypted into a fresh folder of its own (see
// HandedOutFiles) in the private folder for decrypted copies (owner-only,
// 0600) and handed to the desktop's application for its type.
// Reports through "Log" events:
//   "ERROR: no valid binding available for decrypt!"  no binding: nothing decrypted
//   "Decrypted <source> -> <copy>!"                    then the desktop opens the copy
//   "Execute of <copy> FAILED!"                        the desktop could not open it
//   "Decrypt of <source> FAILED!"                      decrypting failed
// Returns why nothing was opened (see DecryptFailure), None once the copy
// went to the desktop. Runs on the window's thread, which waits for the
// decryption. Throws the errors of private_temp_folder, find_binding and
// HandOutFolder.
DecryptFailure open_drive_file(ServiceContext& context, const std::filesystem::path& source);

}  // namespace morva
