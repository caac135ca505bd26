#include "ui/file_row.h"

#include <QMimeDatabase>
#include <QMimeType>
#include <system_error>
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
  // An entry whose time or size cannot be read (a dangling link, a file
  // gone meanwhile) is still listed, so that it can be seen and deleted.
  std::error_code error;
  const auto written = std::filesystem::last_write_time(entry, error);
  if (!error) row.date = date_text(written);
  row.isFolder = isFolder;
  if (isFolder) {
    row.type = "File folder";
    return row;
  }
  const std::uintmax_t size = std::filesystem::file_size(entry, error);
  if (!error) row.size = text_locale().sizeText(size);
  FileType type = file_type(entry);
  row.type = std::move(type.name);
  row.iconName = std::move(type.iconName);
  row.genericIconName = std::move(type.genericIconName);
  return row;
}

}  // namespace morva
