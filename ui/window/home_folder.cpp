/*
 * Puts the drive's home folder under the user's profile folder from the environment, falling back
 * to the current directory.
 */
#include "ui/window/home_folder.h"

#include <cstdlib>

namespace morva {

std::filesystem::path home_folder() {
  std::filesystem::path profile;
  if (const char* userProfile = std::getenv("USERPROFILE"))
    profile = userProfile;
  else if (const char* home = std::getenv("HOME"))
    profile = home;
  else
    profile = std::filesystem::current_path();
  return profile / "MorvaDrive";
}

}  // namespace morva
