/*
 * Builds "<stem> (n)<extension>" beside a taken name, with n counting up from 2, and returns the
 * first candidate that names nothing, not even a dangling link.
 */
#include "services/free_name.h"

#include <fmt/format.h>

#include <system_error>

namespace morva {

namespace fs = std::filesystem;

std::filesystem::path free_name_beside(const fs::path& taken) {
  const fs::path name = taken.filename();
  const std::string stem = name.stem().string();
  const std::string extension = name.extension().string();
  // There is no upper bound; the loop ends only at a free name.
  for (unsigned number = 2;; ++number) {
    fs::path candidate = taken.parent_path() / fmt::format("{} ({}){}", stem, number, extension);
    std::error_code error;
    if (!fs::exists(fs::symlink_status(candidate, error))) return candidate;
  }
}

}  // namespace morva
