#include "ui/views/file_row.h"

#include <sys/stat.h>

#include <QMimeDatabase>
#include <QMimeType>
#include <chrono>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "ui/files/text_locale.h"
#include "ui/views/file_dates.h"

namespace morva {

namespace {

// The type name of a file whose extension names no known type: "TXT file"
// after the extension, or "File".
std::string unknown_type_name(const std::string& extension) {
  if (extension.size() < 2) return "File";
  return QString::fromStdString(extension.substr(1)).toUpper().toStdString() + " file";
}

FileType type_of_extension(const std::string& extension) {
  if (extension.size() < 2) return FileType{unknown_type_name(extension), {}, {}};
  const QMimeType type =
      QMimeDatabase().mimeTypeForFile(QString::fromStdString("file" + extension), QMimeDatabase::MatchExtension);
  if (type.isDefault()) return FileType{unknown_type_name(extension), {}, {}};
  return FileType{type.comment().toStdString(), type.iconName(), type.genericIconName()};
}

}  // namespace

FileType file_type(const std::filesystem::path& name) {
  // Each extension is looked up once: the type database takes far longer
  // to match a name than a folder of many files can wait for.
  static std::mutex mutex;
  static std::unordered_map<std::string, FileType> types;
  const std::string extension = name.filename().extension().string();
  const std::lock_guard lock(mutex);
  auto known = types.find(extension);
  if (known == types.end()) known = types.emplace(extension, type_of_extension(extension)).first;
  return known->second;
}

FileRow describe_entry(const std::filesystem::path& entry, bool isFolder) {
  FileRow row;
  row.name = entry.filename().string();
  // An entry whose time or size cannot be read (a dangling link, a file
  // gone meanwhile) is still listed, so that it can be seen and deleted.
  // One look at the entry, through links, gives both: a big folder lists
  // every entry.
  struct stat status {};
  const bool known = ::stat(entry.c_str(), &status) == 0;
  if (known) {
    using namespace std::chrono;
    const system_clock::time_point written(
        duration_cast<system_clock::duration>(seconds(status.st_mtim.tv_sec) + nanoseconds(status.st_mtim.tv_nsec)));
    row.date = date_text(file_clock::from_sys(written));
  }
  row.isFolder = isFolder;
  if (isFolder) {
    row.type = "File folder";
    return row;
  }
  // Only a regular file has a size to show.
  if (known && S_ISREG(status.st_mode)) row.size = text_locale().sizeText(static_cast<std::uintmax_t>(status.st_size));
  FileType type = file_type(entry);
  row.type = std::move(type.name);
  row.iconName = std::move(type.iconName);
  row.genericIconName = std::move(type.genericIconName);
  return row;
}

}  // namespace morva
