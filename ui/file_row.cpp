#include "ui/file_row.h"

#include <QMimeDatabase>
#include <QMimeType>
#include <utility>

#include "ui/file_dates.h"
#include "ui/text_locale.h"

namespace morva {

namespace {

// The type name of a file whose extension names no known type: "TXT file"
// after the extension, or "File".
std::string unknown_type_name(const std::filesystem::path& name) {
  std::string extension = name.extension().string();
  if (extension.size() < 2) return "File";
  return QString::fromStdString(extension.substr(1)).toUpper().toStdString() + " file";
}

}  // namespace

FileType file_type(const std::filesystem::path& name) {
  const QMimeType type =
      QMimeDatabase().mimeTypeForFile(QString::fromStdString(name.filename().string()), QMimeDatabase::MatchExtension);
  if (type.isDefault()) return FileType{unknown_type_name(name.filename()), {}, {}};
  return FileType{type.comment().toStdString(), type.iconName(), type.genericIconName()};
}

FileRow describe_entry(const std::filesystem::path& entry, bool isFolder) {
  FileRow row;
  row.name = entry.filename().string();
  row.date = date_text(std::filesystem::last_write_time(entry));
  row.isFolder = isFolder;
  if (isFolder) {
    row.type = "File folder";
    return row;
  }
  row.size = text_locale().sizeText(std::filesystem::file_size(entry));
  FileType type = file_type(entry);
  row.type = std::move(type.name);
  row.iconName = std::move(type.iconName);
  row.genericIconName = std::move(type.genericIconName);
  return row;
}

}  // namespace morva
