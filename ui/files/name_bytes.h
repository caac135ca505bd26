#pragma once

// The names of files and folders are the file system's bytes, which need not
// be UTF-8. A view shows a name as text, with U+FFFD where its bytes are not
// UTF-8, and keeps the bytes themselves in an item data role; every action
// takes the name from there, so that two names that show alike still act on
// their own entries.

#include <QByteArray>
#include <QVariant>
#include <string>

namespace morva {

inline constexpr int NameBytesRole = Qt::UserRole + 1;

inline QVariant name_bytes_value(const std::string& name) { return QByteArray::fromStdString(name); }

inline std::string name_bytes_of(const QVariant& value) { return value.toByteArray().toStdString(); }

}  // namespace morva
