#pragma once

// Path questions that the workers share.

#include <filesystem>

namespace morva {

// The last element of a path as written, ignoring a trailing separator and
// "." steps: the name a file or folder keeps when it is put into a drive
// folder. Throws std::invalid_argument when the path names no entry (an
// empty path, a root, a name ending in "..").
std::filesystem::path entry_name(const std::filesystem::path& path);

// Whether the entry is an unfinished output: a hidden temporary file that a
// write leaves behind only when it was cut short (by a crash, say). Folder
// listings skip them and the services' start removes them.
bool is_temporary_file(const std::filesystem::path& path);

// Whether the entry is a sync client's own, in a drive kept in a synced
// folder: its marker and settings (".stfolder", ".stversions",
// ".stignore") or an unfinished download (".syncthing.NAME.tmp"), which
// takes its own name once complete. Folder listings skip them, and they are
// never the program's to remove. Its conflict copies are drive files.
bool is_sync_client_entry(const std::filesystem::path& path);

// Whether the path is a keypic store (".keypics") or lies inside one, as
// written or with links resolved for the part of it that exists.
bool lies_in_keypic_store(const std::filesystem::path& path);

// Whether the folder is the process's current directory, the folder shown,
// compared by file identity. Throws std::filesystem::filesystem_error
// "equivalent" when the folder's identity cannot be read.
bool is_current_directory(const std::filesystem::path& folder);

// Whether `path` is `folder` itself or lies below it, comparing the texts
// step by step as they are written.
bool lexically_within(const std::filesystem::path& path, const std::filesystem::path& folder);

// Whether `path` is `folder` itself or lies below it, with links resolved
// for the part of `path` that exists. Throws "canonical" when `folder`
// cannot be resolved.
bool lies_within(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace morva
