#pragma once

// Keeping the requests that arrive over the bus inside the drive. A path
// text may name anything ("..", an absolute path elsewhere, a link inside
// the drive that leads out of it); whatever a worker creates, writes or
// deletes must lie below the home folder. Each check throws
// std::invalid_argument "<path> is not inside the drive <home>; <consequence>",
// which the workers report as an "ERROR: " line, and
// std::filesystem::filesystem_error "canonical" when the home folder cannot
// be resolved.

#include <filesystem>
#include <string_view>

namespace morva {

struct ServiceContext;

// The path must be the home folder or lie below it, with links and ".."
// resolved for the part of it that exists.
void require_inside_drive(const ServiceContext& context, const std::filesystem::path& path,
                          std::string_view consequence);

// The path names an entry to remove: it must lie below the home folder,
// never be the home folder itself, and its folder must lie inside the drive.
// The entry itself is not resolved, so a link inside the drive is removed
// as a link.
void require_removable_inside_drive(const ServiceContext& context, const std::filesystem::path& path,
                                    std::string_view consequence);

// As require_removable_inside_drive, and the entry's folder must be a keypic
// store (".keypics"); otherwise the message says "<path> is not a keypic of
// the drive <home>; <consequence>".
void require_keypic_inside_drive(const ServiceContext& context, const std::filesystem::path& path,
                                 std::string_view consequence);

// The path names a keypic to put into a store, or any other entry that a
// request creates: its name must not have the form of the drive's own
// temporary files, which the views hide and the services' start removes.
// Otherwise throws "<path> is named like a temporary file of the drive;
// <consequence>".
void require_lasting_name(const std::filesystem::path& path, std::string_view consequence);

// The path names a file or folder that a request creates or writes, other
// than a keypic: a lasting name (above), and outside every keypic store,
// which only the keypic store's workers fill. Otherwise throws, for the
// latter, "<path> lies in a keypic folder, which takes keypics only;
// <consequence>".
void require_new_drive_entry(const std::filesystem::path& path, std::string_view consequence);

}  // namespace morva
