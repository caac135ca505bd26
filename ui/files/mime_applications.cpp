/*
 * Reads XDG desktop entries and mimeapps.list files into maps of groups, and builds from them the
 * ordered list of applications for a set of MIME types. applications_for loads every entry once
 * and reads the association files, config folders before data folders. For each type it marks
 * removed IDs as seen, then offers defaults, added associations, and entries whose MimeType lists
 * the type. One shared seen set keeps each ID once across all types. exec_command turns a chosen
 * entry's Exec line into an argument list.
 */
#include "ui/files/mime_applications.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QTextStream>
#include <map>
#include <set>

namespace morva {

namespace {

using Group = std::map<QString, QString>;

// The groups of a desktop entry or mimeapps.list file: "[Group]" headers
// and "Key=Value" lines; comments and localised keys are kept out.
std::map<QString, Group> read_ini_groups(const QString& path) {
  std::map<QString, Group> groups;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return groups;
  QTextStream in(&file);
  Group* group = nullptr;
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    if (line.startsWith('[') && line.endsWith(']')) {
      // A repeated header returns the same group, so its lines merge, and a later value of a key
      // replaces an earlier one.
      group = &groups[line.mid(1, line.size() - 2)];
      continue;
    }
    const qsizetype equals = line.indexOf('=');
    // Lines before the first header are skipped. equals <= 0 covers both a missing "=" (-1) and a
    // line starting with "=" (0).
    if (!group || equals <= 0) continue;
    const QString key = line.left(equals).trimmed();
    // Localised keys such as "Name[de]" are dropped, so only the plain value remains.
    if (!key.contains('[')) (*group)[key] = line.mid(equals + 1).trimmed();
  }
  return groups;
}

QStringList list_value(const Group& group, const QString& key) {
  const auto value = group.find(key);
  // "a;b;" gives ["a", "b"]; a missing key gives an empty list.
  return value == group.end() ? QStringList() : value->second.split(';', Qt::SkipEmptyParts);
}

QStringList folders_of(const char* variable, const QString& fallback) {
  const QString value = qEnvironmentVariable(variable);
  // An unset or empty variable falls back. "a::b" gives ["a", "b"] because empty parts are
  // skipped.
  return (value.isEmpty() ? fallback : value).split(':', Qt::SkipEmptyParts);
}

// Every application entry, by its ID; the first folder that holds an ID
// gives it.
std::map<QString, Group> desktop_entries(const QStringList& dataFolders) {
  std::map<QString, Group> entries;
  for (const QString& data : dataFolders) {
    const QDir applications(data + "/applications");
    QDirIterator files(applications.path(), {"*.desktop"}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
      const QString path = files.next();
      // Entries in sub-folders take the folders into their IDs.
      const QString id = applications.relativeFilePath(path).replace('/', '-');
      // Data folders come most important first, so the first folder that holds an ID wins.
      if (entries.contains(id)) continue;
      std::map<QString, Group> groups = read_ini_groups(path);
      // A file without a "Desktop Entry" group is still stored, as an empty group that usable
      // rejects because it has no Type.
      entries[id] = std::move(groups["Desktop Entry"]);
    }
  }
  return entries;
}

bool usable(const Group& entry) {
  const auto value = [&entry](const char* key) {
    const auto found = entry.find(key);
    return found == entry.end() ? QString() : found->second;
  };
  // Hidden only counts when it is exactly "true".
  return value("Type") == "Application" && !value("Exec").isEmpty() && value("Hidden") != "true";
}

}  // namespace

XdgFolders xdg_folders_from_environment() {
  const QString home = QDir::homePath();
  XdgFolders folders;
  // The home folder comes before the system folders, which gives the most-important-first order
  // that XdgFolders promises.
  folders.config = folders_of("XDG_CONFIG_HOME", home + "/.config") + folders_of("XDG_CONFIG_DIRS", "/etc/xdg");
  folders.data =
      folders_of("XDG_DATA_HOME", home + "/.local/share") + folders_of("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
  return folders;
}

std::vector<DesktopApplication> applications_for(const QStringList& mimeTypes, const XdgFolders& folders) {
  const std::map<QString, Group> entries = desktop_entries(folders.data);
  QStringList associationFiles;
  // All config files are listed before any data folder's file, so every config file outranks every
  // data file.
  for (const QString& config : folders.config) associationFiles.append(config + "/mimeapps.list");
  for (const QString& data : folders.data) associationFiles.append(data + "/applications/mimeapps.list");
  std::vector<std::map<QString, Group>> associations;
  for (const QString& path : associationFiles) associations.push_back(read_ini_groups(path));

  std::vector<DesktopApplication> found;
  std::set<QString> seen;
  const auto offer = [&](const QString& id) {
    const auto entry = entries.find(id);
    // The seen insert runs last, so an unknown or unusable ID is not marked. An ID already
    // inserted, whether by an earlier offer or by a removal, is refused.
    if (entry == entries.end() || !usable(entry->second) || !seen.insert(id).second) return;
    const Group& group = entry->second;
    const auto value = [&group](const char* key) {
      const auto at = group.find(key);
      return at == group.end() ? QString() : at->second;
    };
    found.push_back(DesktopApplication{id, value("Name").isEmpty() ? id : value("Name"), value("Icon"), value("Exec")});
  };
  for (const QString& type : mimeTypes) {
    // A removal in a more important file stands against the less important ones.
    for (const auto& groups : associations)
      if (const auto removed = groups.find("Removed Associations"); removed != groups.end())
        for (const QString& id : list_value(removed->second, type)) seen.insert(id);
    // Each section walks every association file in order of importance, so the defaults from all
    // files come before the added associations of any file.
    for (const char* section : {"Default Applications", "Added Associations"})
      for (const auto& groups : associations)
        if (const auto group = groups.find(section); group != groups.end())
          for (const QString& id : list_value(group->second, type)) offer(id);
    // The map is walked in ID order, so applications found only through MimeType= appear sorted by
    // ID.
    for (const auto& [id, group] : entries)
      if (list_value(group, "MimeType").contains(type)) offer(id);
  }
  return found;
}

QStringList mime_types_of(const QString& file) {
  const QMimeType type = QMimeDatabase().mimeTypeForFile(file);
  // The exact type comes first and its ancestors follow, so applications_for tries the file's own
  // type before broader ones.
  return QStringList{type.name()} + type.allAncestors();
}

// For example, Exec "viewer --new %U %i" with "/a.png" splits into four words. %U becomes
// "/a.png", and %i is dropped, leaving an empty word that vanishes, so the result is [viewer,
// --new, /a.png].
QStringList exec_command(const QString& exec, const QString& file) {
  QStringList command;
  bool fileGiven = false;
  for (const QString& word : QProcess::splitCommand(exec)) {
    QString argument;
    bool dropped = false;
    for (qsizetype at = 0; at < word.size(); ++at) {
      // A "%" at the end of a word is kept as a literal character.
      if (word[at] != '%' || at + 1 == word.size()) {
        argument += word[at];
        continue;
      }
      const QChar code = word[++at];
      if (code == '%') {
        argument += '%';
      } else if (QString("fFuU").contains(code)) {
        argument += file;
        fileGiven = true;
      } else {
        dropped = true;
      }
    }
    // An argument that ends up empty is kept only when no code was dropped from it, so a quoted ""
    // in the Exec line survives.
    if (!argument.isEmpty() || !dropped) command.append(argument);
  }
  // An Exec of just "viewer" gives [viewer, file].
  if (!fileGiven) command.append(file);
  return command;
}

}  // namespace morva
