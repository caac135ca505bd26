#pragma once

// The program's name as users read it, in the titles of its message boxes
// and progress dialogs. The application name ("morvadrive") stays the
// command's name, which also names the settings file.
namespace morva {

inline constexpr const char* ProductName = "MorvaDrive";

}  // namespace morva
