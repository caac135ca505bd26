#pragma once

#include <filesystem>

namespace morva {

// Whether two paths name the same file system object, compared by identity
// (device and inode), so that links and different spellings of one folder
// agree. Throws std::filesystem::filesystem_error "equivalent" with both
// paths when either identity cannot be read, for example because the
// object does not exist.
bool same_file_object(const std::filesystem::path& first, const std::filesystem::path& second);

// Whether both paths exist and name the same file system object; false
// when either identity cannot be read.
bool same_existing_file_object(const std::filesystem::path& first, const std::filesystem::path& second) noexcept;

}  // namespace morva
