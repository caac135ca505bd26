#pragma once

// What the file view shows of one file or folder.

#include <QString>

#include <filesystem>
#include <string>

namespace morva {

struct FileRow {
    std::string name;  // the last path component, UTF-8
    std::string date;  // last write time, see date_text
    std::string type;  // "File folder", or the file type's name
    std::string size;  // the size with separators; empty for a folder
    bool isFolder = false;
    // Icon theme names of the file's type, the specific one first; empty
    // for a folder.
    QString iconName;
    QString genericIconName;
};

// Reads the entry's time and size and names its type from the file name's
// extension alone: drive files hold ciphertext under their plain names.
// Throws std::filesystem::filesystem_error "last_write_time" or
// "file_size" when the entry cannot be read.
FileRow describe_entry(const std::filesystem::path& entry, bool isFolder);

}  // namespace morva
