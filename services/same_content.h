#pragma once

#include <filesystem>

namespace morva {

// Whether two files hold the same bytes; false when either cannot be read.
bool same_content(const std::filesystem::path& first, const std::filesystem::path& second) noexcept;

}  // namespace morva
