#include "services/free_name.h"

#include <string>
#include <system_error>

namespace morva {

namespace fs = std::filesystem;

fs::path free_name_beside(const fs::path& taken) {
  const std::string stem = taken.stem().string();
  const std::string extension = taken.extension().string();
  for (unsigned number = 2;; ++number) {
    const fs::path candidate = taken.parent_path() / (stem + " (" + std::to_string(number) + ")" + extension);
    std::error_code error;
    const fs::file_status status = fs::symlink_status(candidate, error);
    if (error && status.type() != fs::file_type::not_found) throw fs::filesystem_error("symlink_status", candidate, error);
    if (status.type() == fs::file_type::not_found) return candidate;
  }
}

}  // namespace morva
