#pragma once

// Keeping the requests that arrive over the bus inside the drive. A path
// text may name anything ("..", an absolute path elsewhere, a link inside
// the drive that leads out of it); whatever a worker creates, writes or
// deletes must lie below the home folder, and what it reads by a path inside
// the drive must not be reached through a link that leads out. Each check
// throws std::invalid_argument "<path> is not inside the drive <home>;
// <consequence>" (or one of the variants below), which the workers report as
// an "ERROR: " line, and std::filesystem::filesystem_error "canonical" when
// the home folder cannot be resolved.

#include <filesystem>
#include <string_view>

namespace morva {

struct ServiceContext;

// The path must be the home folder or lie below it, with links and ".."
// resolved for the part of it that exists.
void require_inside_drive(const ServiceContext& context, const std::filesystem::path& path,
                          std::string_view consequence);

// The path names an entry to remove. It must be written in normal form: no
// "." or ".." steps, no doubled or trailing separator ("<path> is not in
// normal form (...); <consequence>" otherwise), since the kernel would
// follow a link before such a step. It must lie below the home folder by its
// text, never be the home folder itself, and its folder must lie inside the
// drive. Returns the entry's path relative to the home folder. The entry
// itself is not resolved: a link inside the drive is removed as a link.
std::filesystem::path require_removable_inside_drive(const ServiceContext& context, const std::filesystem::path& path,
                                                     std::string_view consequence);

// As require_removable_inside_drive, and the entry's folder must be a keypic
// store (".keypics"); otherwise the message says "<path> is not a keypic of
// the drive <home>; <consequence>".
std::filesystem::path require_keypic_inside_drive(const ServiceContext& context, const std::filesystem::path& path,
                                                  std::string_view consequence);

// Whether the path's text, made absolute and lexically normal, is the home
// folder (as given or resolved) or lies below it: drive content, whatever
// links it passes through.
bool names_drive_content(const ServiceContext& context, const std::filesystem::path& path);

// A path that names drive content must still lie inside the drive with its
// links resolved as they are now; otherwise "<path> leads out of the drive
// <home> through a link; <consequence>". A path outside the drive is the
// user's own choice and passes.
void require_no_link_out_of_drive(const ServiceContext& context, const std::filesystem::path& path,
                                  std::string_view consequence);

// As require_no_link_out_of_drive, judged by `location`, where the kernel
// reports that the file opened by that path lies.
void require_location_inside_drive(const ServiceContext& context, const std::filesystem::path& path,
                                   const std::filesystem::path& location, std::string_view consequence);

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
