#pragma once

#include <filesystem>

class QWidget;

#include "services/decryption.h"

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
class QWidget;

#include "services/decryption.h"

}  // namespace morva
