#include "services/no_overwrite_copy.h"

#include "engine/file_io.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace morva {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const fs::path& source, const fs::path& target, int error)
{
    throw fs::filesystem_error("copy_file", source, target, std::error_code(error, std::generic_category()));
}

// A hidden temporary file beside the target, named so that leftovers are
// recognised as unfinished outputs.
fs::path make_temporary_beside(const fs::path& source, const fs::path& target)
{
    std::string pattern =
        (target.parent_path() / ("." + target.filename().string() + ".XXXXXX" + AtomicFileWriter::kTemporarySuffix))
            .string();
    const int suffixLength = static_cast<int>(std::string_view(AtomicFileWriter::kTemporarySuffix).size());
    const int descriptor = ::mkostemps(pattern.data(), suffixLength, O_CLOEXEC);
    if (descriptor < 0)
        fail(source, target, errno);
    ::close(descriptor);
    return pattern;
}

// Gives the temporary file the target's name unless that name is taken.
void claim_name(const fs::path& temporary, const fs::path& source, const fs::path& target)
{
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return;
    if (errno != EINVAL)
        fail(source, target, errno);
    // A file system without exclusive rename: a new hard link is exclusive too.
    if (::link(temporary.c_str(), target.c_str()) != 0)
        fail(source, target, errno);
    ::unlink(temporary.c_str());
}

}  // namespace

void copy_without_overwrite(const fs::path& source, const fs::path& target)
{
    std::error_code error;
    if (!fs::is_regular_file(source, error))
        fail(source, target, error ? error.value() : EINVAL);
    if (fs::exists(fs::symlink_status(target, error)))
        fail(source, target, EEXIST);
    const fs::path temporary = make_temporary_beside(source, target);
    try {
        fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, error);
        if (error)
            fail(source, target, error.value());
        claim_name(temporary, source, target);
    } catch (...) {
        fs::remove(temporary, error);
        throw;
    }
}

}  // namespace morva
