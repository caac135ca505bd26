#include "services/checked_filesystem.h"

#include <system_error>

namespace morva::checked {

namespace fs = std::filesystem;

fs::path absolute(const fs::path& path)
{
    std::error_code error;
    fs::path result = fs::absolute(path, error);
    if (error)
        throw fs::filesystem_error("absolute", path, error);
    return result;
}

bool exists(const fs::path& path)
{
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found)
        return false;
    if (error)
        throw fs::filesystem_error("exists", path, error);
    return true;
}

void create_directory(const fs::path& path)
{
    std::error_code error;
    fs::create_directory(path, error);
    if (error)
        throw fs::filesystem_error("create_directory", path, error);
}

void current_path(const fs::path& path)
{
    std::error_code error;
    fs::current_path(path, error);
    if (error)
        throw fs::filesystem_error("current_path(const path&)", path, error);
}

}  // namespace morva::checked
