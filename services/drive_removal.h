#pragma once

// Removing drive content without following a link. The path must pass the
// bounds of require_removable_inside_drive (a keypic those of
// require_keypic_inside_drive); the removal then walks down from the home
// folder, opening each folder on the way without following a link, and
// removes the entry relative to the folder it opened: a link is removed as a
// link, and a folder's contents are removed the same way, entry by entry.
// So nothing outside the drive is reached, even through a link swapped in
// while the removal runs.
//
// A folder on the way that is a link raises std::invalid_argument
// "<path> is reached through the link <link>; <consequence>"; a failing
// removal raises std::filesystem::filesystem_error "remove_all" (one file:
// "remove").

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace morva {

struct ServiceContext;

// Removes a file, a link, or a folder with everything below it. Returns how
// many entries went: 0 when nothing was there. A keypic store, or an entry
// in one, is refused with std::invalid_argument "<path> lies in a keypic
// folder; …": keypics go by remove_keypic_from_drive alone.
std::uintmax_t remove_from_drive(const ServiceContext& context, const std::filesystem::path& path,
                                 std::string_view consequence);

// Removes the entry `below` (a relative path in normal form) of the folder
// `root`, a file or a link, reaching it from `root` without following a
// link. Returns whether it was there. Failures raise "remove".
bool remove_file_below(const std::filesystem::path& root, const std::filesystem::path& below,
                       std::string_view consequence);

// Removes one entry of the drive that is not a folder: a file or a link.
// Returns whether it was there. Failures raise "remove".
bool remove_file_from_drive(const ServiceContext& context, const std::filesystem::path& path,
                            std::string_view consequence);

// As remove_file_from_drive, for a keypic: the entry must lie in a keypic
// store.
bool remove_keypic_from_drive(const ServiceContext& context, const std::filesystem::path& path,
                              std::string_view consequence);

}  // namespace morva
