#include "services/file_identity.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace morva {

bool same_file_object(const std::filesystem::path& first, const std::filesystem::path& second)
{
    struct stat firstStatus {};
    struct stat secondStatus {};
    if (::stat(first.c_str(), &firstStatus) != 0 || ::stat(second.c_str(), &secondStatus) != 0) {
        const std::error_code error(errno, std::generic_category());
        throw std::filesystem::filesystem_error("equivalent", first, second, error);
    }
    return firstStatus.st_dev == secondStatus.st_dev && firstStatus.st_ino == secondStatus.st_ino;
}

}  // namespace morva
