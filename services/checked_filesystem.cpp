/*
 * Calls the `std::error_code` forms of std::filesystem operations and turns any reported error
 * into a filesystem_error named after the operation. A missing path is treated as an answer, not
 * an error. The entry form of is_folder uses the type that the directory listing already gives and
 * looks at the file itself only for links or when that type cannot be read.
 */
#include "services/checked_filesystem.h"

#include <system_error>

namespace morva::checked {

namespace fs = std::filesystem;

fs::path absolute(const fs::path& path) {
  std::error_code error;
  fs::path result = fs::absolute(path, error);
  if (error) throw fs::filesystem_error("absolute", path, error);
  return result;
}

bool exists(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  // fs::status reports an error for a missing path, so the `not_found` case is checked before the
  // error.
  if (status.type() == fs::file_type::not_found) return false;
  if (error) throw fs::filesystem_error("exists", path, error);
  return true;
}

void create_directory(const fs::path& path) {
  std::error_code error;
  fs::create_directory(path, error);
  if (error) throw fs::filesystem_error("create_directory", path, error);
}

void current_path(const fs::path& path) {
  std::error_code error;
  fs::current_path(path, error);
  if (error) throw fs::filesystem_error("current_path(const path&)", path, error);
}

fs::file_status status(const fs::path& path, const char* operation) {
  std::error_code error;
  const fs::file_status result = fs::status(path, error);
  // `unknown` is returned as well, so is_folder answers false for such a path instead of throwing.
  if (result.type() == fs::file_type::not_found || result.type() == fs::file_type::unknown) return result;
  if (error) throw fs::filesystem_error(operation, path, error);
  return result;
}

bool is_folder(const fs::path& path, const char* operation) { return fs::is_directory(status(path, operation)); }

bool is_folder(const fs::directory_entry& entry, const char* operation) {
  std::error_code error;
  // Links are followed through the path's status. An unreadable link flag also falls back to it.
  if (entry.is_symlink(error) || error) return is_folder(entry.path(), operation);
  const bool folder = entry.is_directory(error);
  return error ? is_folder(entry.path(), operation) : folder;
}

std::vector<fs::directory_entry> folder_entries(const fs::path& folder) {
  std::error_code error;
  fs::directory_iterator entry(folder, error);
  if (error) throw fs::filesystem_error("directory_iterator::directory_iterator", folder, error);
  std::vector<fs::directory_entry> entries;
  // A failed step ends the iteration and leaves the error behind.
  for (; entry != fs::directory_iterator(); entry.increment(error)) entries.push_back(*entry);
  if (error) throw fs::filesystem_error("directory_iterator::operator++", folder, error);
  return entries;
}

fs::path canonical(const fs::path& path) {
  std::error_code error;
  fs::path result = fs::canonical(path, error);
  if (error) throw fs::filesystem_error("canonical", path, error);
  return result;
}

}  // namespace morva::checked
