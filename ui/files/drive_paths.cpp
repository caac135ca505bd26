/*
 * Path tests against the home folder and the current directory; is_folder_shown treats a failed
 * current_path lookup as not shown.
 */
#include "ui/files/drive_paths.h"

namespace morva {

std::filesystem::path relative_to_home(const std::filesystem::path& folder, const std::filesystem::path& home) {
  return std::filesystem::weakly_canonical(folder).lexically_relative(std::filesystem::weakly_canonical(home));
}

bool is_folder_shown(const std::filesystem::path& folder) {
  std::error_code error;
  return folder == std::filesystem::current_path(error) && !error;
}

}  // namespace morva
