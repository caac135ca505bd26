#pragma once

#include <filesystem>

#include "services/decryption.h"

class QWidget;

namespace morva {

struct ServiceContext;

// Opens a drive file of the current directory for the user: with a valid
// binding it is decrypted into a fresh folder of its own (see
// HandedOutFiles) in the private folder for decrypted copies (owner-only,
// 0600) and handed to the desktop's application for its type (see
// desktop_opening.h), which may answer after this returns.
// Reports through "Log" events:
//   "ERROR: no valid binding available for decrypt!"  no binding: nothing decrypted
//   "Decrypted <source> -> <copy>!"                    then the desktop opens the copy
//   "ERROR: no application is set up to open <copy>"   the user is asked what to do instead
//   "Execute of <copy> FAILED!"                        the desktop could not open it
//   "Decrypt of <source> FAILED!"                      decrypting failed
// Returns why nothing was opened (see DecryptFailure), None once the copy
// went to the desktop, which may still open nothing: its answer then offers
// other ways to the file. Runs on the window's thread, which waits for the
// decryption. Throws the errors of find_binding and HandedOutFiles::new_folder.
DecryptFailure open_drive_file(ServiceContext& context, const std::filesystem::path& source, QWidget* parent);

}  // namespace morva
