#pragma once

// The facts that the properties dialogs show, read from the file system:
// of one entry (type, size, modification time) and of several entries or a
// folder tree (counts of files and folders, common type, total size).
//
// Nothing here throws for an entry that cannot be read: the texts that
// depend on it read "Cannot read <path>: <reason>" instead.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ui/views/file_row.h"

namespace morva {

// Where the entries named in a properties request come from.
enum class PropertiesKind : std::int32_t { FileView = 0, KeypicView = 1 };

// The folder that holds the entries: the folder shown, or for keypics its
// ".keypics" when it has one.
std::filesystem::path properties_location(const std::filesystem::path& folder, PropertiesKind kind);

// "1,234,567 bytes", with the file view's thousands separator.
std::string size_in_bytes_text(std::uint64_t bytes);

struct EntryProperties {
  bool isFolder = false;
  // The type as the file's name tells it; for a file, or an entry that
  // cannot be examined, also the source of its icon.
  FileType fileType;
  std::string type;      // "File folder", the file type's name
  std::string size;      // empty for a folder
  std::string modified;  // see long_date_text
};

EntryProperties entry_properties(const std::filesystem::path& entry);

struct SelectionProperties {
  std::string counts;    // "{} Files, {} Folders"
  std::string type;      // "All of type {}" or "Multiple Types"
  std::string location;  // "All in {}"
  std::string size;      // the total of every file, trees included
};

// Every folder counts itself and everything below it, ".keypics" included.
SelectionProperties selection_properties(const std::filesystem::path& location, const std::vector<std::string>& names);

}  // namespace morva
