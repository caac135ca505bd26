/*
 * Checks how home_folder picks its base folder: USERPROFILE wins over HOME, and the current
 * directory is used when both are unset. A variable that is set but empty gives the bare relative
 * name. Each case sets or unsets both variables before the call, so no case leaks into the next.
 */
#include "ui/window/home_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace morva {
namespace {

// nullopt unsets the variable rather than setting it empty, because the tests treat those two as
// different cases.
void set_variable(const char* name, const std::optional<std::string>& value) {
  if (value)
    ::setenv(name, value->c_str(), 1);
  else
    ::unsetenv(name);
}

TEST(HomeFolder, ComesFromTheProfileFolder) {
  const std::filesystem::path current = std::filesystem::current_path();
  const struct {
    std::optional<std::string> userProfile;
    std::optional<std::string> home;
    std::filesystem::path expected;
  } cases[] = {
      {"/profiles/ann", "/home/ann", "/profiles/ann/MorvaDrive"},
      {std::nullopt, "/home/ann", "/home/ann/MorvaDrive"},
      {std::nullopt, std::nullopt, current / "MorvaDrive"},
      // Set but empty: the relative folder, in the current directory too.
      {"", "/home/ann", "MorvaDrive"},
      {std::nullopt, "", "MorvaDrive"},
  };
  for (const auto& c : cases) {
    set_variable("USERPROFILE", c.userProfile);
    set_variable("HOME", c.home);
    // The streamed values name the failing case, with "(unset)" for a variable that is missing.
    EXPECT_EQ(home_folder(), c.expected) << c.userProfile.value_or("(unset)") << " " << c.home.value_or("(unset)");
  }
}

}  // namespace
}  // namespace morva
