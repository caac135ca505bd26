#pragma once

// File-system calls whose failures raise std::filesystem::filesystem_error
// named after the operation ("exists", "create_directory", ...), the names
// under which the services report them.

#include <filesystem>
#include <vector>

namespace morva::checked {

// The path made absolute against the current directory. Raises "absolute".
std::filesystem::path absolute(const std::filesystem::path& path);

// Whether the path exists. A status that cannot be read for a reason other
// than a missing path raises "exists".
bool exists(const std::filesystem::path& path);

// Creates one folder; an existing folder is reused. Raises
// "create_directory" (also when something other than a folder is there).
void create_directory(const std::filesystem::path& path);

// Makes the path the process's current directory. Raises
// "current_path(const path&)".
void current_path(const std::filesystem::path& path);

// The status of the path, following links. A missing path, or one whose
// type cannot be told, is not an error; any other failure raises
// `operation` ("status", "directory_entry::status").
std::filesystem::file_status status(const std::filesystem::path& path, const char* operation = "status");

// Whether the path is a folder (following links); see status().
bool is_folder(const std::filesystem::path& path, const char* operation = "status");

// Whether the listed entry is a folder, as is_folder tells it. The listing
// names the type of all but links on most file systems, so that most
// entries need no further look at the file.
bool is_folder(const std::filesystem::directory_entry& entry, const char* operation = "status");

// The entries of a folder, one level, in listing order. Raises
// "directory_iterator::directory_iterator" when the folder cannot be listed
// and "directory_iterator::operator++" when the listing breaks off.
std::vector<std::filesystem::directory_entry> folder_entries(const std::filesystem::path& folder);

// The absolute path with links resolved. Raises "canonical".
std::filesystem::path canonical(const std::filesystem::path& path);

}  // namespace morva::checked
