#pragma once

// Hands a decrypted copy to the desktop's application for its type by way
// of xdg-open, whose exit status tells what QDesktopServices cannot: 3 means
// that no application is set up for the type. The user is then offered, as
// after any other failure, "Open with..." (a program of their choice) or
// "Save a copy..." (where they choose outside the drive, owner-only, whole or
// not at all).

#include <filesystem>
#include <string>

class QWidget;

namespace morva {

// The program that opens files for the desktop: "xdg-open", or one that a
// test puts here.
std::string& desktop_open_program();

// Starts the program on the copy and returns at once; its answer comes
// later on this thread. Exit status 3 logs "ERROR: no application is set up
// to open <copy>", a program that cannot be started or another failure
// (such as an application that does not start) logs "Execute of <copy>
// FAILED!"; either way the user is asked what to do instead. The program
// may wait for the application it started; when the parent goes first, as
// the program ends, that program is stopped and nothing is reported. A copy
// is never saved inside `drive`, whose files are stored encrypted (and
// often synced): the user is told why and chooses again.
void open_on_desktop(const std::filesystem::path& copy, const std::filesystem::path& drive, QWidget* parent);

}  // namespace morva
