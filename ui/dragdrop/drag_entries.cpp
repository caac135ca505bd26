/*
 * Collects the paths of a drag depth first, each folder followed at once by its contents.
 */
#include "ui/dragdrop/drag_entries.h"

namespace morva {

namespace {

namespace fs = std::filesystem;

constexpr const char* KeypicFolderName = ".keypics";

void append_entry(const fs::path& entry, std::vector<fs::path>& entries) {
  entries.push_back(entry);
  // symlink_status does not follow links, so a link to a folder is listed but never entered.
  if (!fs::is_directory(fs::symlink_status(entry))) return;
  for (const fs::directory_entry& child : fs::directory_iterator(entry))
    if (child.path().filename() != KeypicFolderName) append_entry(child.path(), entries);
}

}  // namespace

std::vector<fs::path> collect_drag_entries(const fs::path& base, const std::vector<std::string>& names) {
  std::vector<fs::path> entries;
  for (const std::string& name : names)
    if (name != KeypicFolderName) append_entry(base / name, entries);
  return entries;
}

}  // namespace morva
