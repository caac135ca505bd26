#pragma once

// What the file view shows of one file or folder.

#include <QString>
#include <filesystem>
#include <string>

namespace morva {

struct FileRow {
  std::string name;  // the last path component's bytes (see name_bytes.h)
  std::string date;  // last write time, see date_text
  std::string type;  // "File folder", or the file type's name
  std::string size;  // the size with separators; empty for a folder
  bool isFolder = false;
  // Icon theme names of the file's type, the specific one first; empty
  // for a folder.
  QString iconName;
  QString genericIconName;
};

// The type of a file as its name tells it: the type's name and the icon
// theme names of its icon, the specific one first (both empty for a name
// whose extension names no known type).
struct FileType {
  std::string name;
  QString iconName;
  QString genericIconName;
};

// Looks at the extension alone: drive files hold ciphertext under their
// plain names.
FileType file_type(const std::filesystem::path& name);

// Reads the entry's time and size and names its type with file_type. A
// time or size that cannot be read is left empty.
FileRow describe_entry(const std::filesystem::path& entry, bool isFolder);

}  // namespace morva
