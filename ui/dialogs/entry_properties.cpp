#include "ui/dialogs/entry_properties.h"

#include <fmt/format.h>

#include <optional>
#include <system_error>

#include "ui/files/text_locale.h"
#include "ui/views/file_dates.h"

namespace morva {

namespace {

namespace fs = std::filesystem;

constexpr const char* FolderType = "File folder";
constexpr const char* MixedTypes = "Multiple Types";

std::string unreadable_text(const fs::path& path, const std::error_code& error) {
  return fmt::format("Cannot read {}: {}", path.string(), error.message());
}

struct Totals {
  std::uint64_t files = 0;
  std::uint64_t folders = 0;
  std::uint64_t bytes = 0;
};

// Adds every file and sub-folder below the folder to the totals. A link to
// a folder counts as a folder but is not followed, so that no tree is
// counted twice and no loop runs forever; a dangling link counts as an
// empty file. Returns the text of the first part that cannot be read.
std::optional<std::string> add_tree(const fs::path& folder, Totals& totals) {
  std::error_code error;
  fs::path reached = folder;
  for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    reached = entry->path();
    std::error_code dangling;
    const fs::file_status status = entry->status(dangling);
    if (fs::is_directory(status)) {
      ++totals.folders;
      continue;
    }
    ++totals.files;
    if (fs::is_regular_file(status)) totals.bytes += entry->file_size(error);
  }
  if (error) return unreadable_text(reached, error);
  return std::nullopt;
}

// The common type after one more entry of the given type.
void merge_type(std::string& common, const std::string& type) {
  if (common.empty())
    common = type;
  else if (common != type)
    common = MixedTypes;
}

// Keeps the first failure of a text.
void note_failure(std::optional<std::string>& failure, const std::string& text) {
  if (!failure) failure = text;
}

}  // namespace

fs::path properties_location(const fs::path& folder, PropertiesKind kind) {
  if (kind == PropertiesKind::KeypicView) {
    std::error_code error;
    if (fs::is_directory(folder / ".keypics", error)) return folder / ".keypics";
  }
  return folder;
}

std::string size_in_bytes_text(std::uint64_t bytes) { return text_locale().sizeText(bytes) + " bytes"; }

EntryProperties entry_properties(const fs::path& entry) {
  EntryProperties properties;
  properties.fileType = file_type(entry);
  std::error_code error;
  const fs::file_status status = fs::status(entry, error);
  if (error) {
    const std::string failure = unreadable_text(entry, error);
    properties.type = properties.size = properties.modified = failure;
    return properties;
  }
  properties.isFolder = fs::is_directory(status);
  if (properties.isFolder) {
    properties.type = FolderType;
  } else {
    properties.type = properties.fileType.name;
    const std::uintmax_t size = fs::file_size(entry, error);
    properties.size = error ? unreadable_text(entry, error) : size_in_bytes_text(size);
  }
  const fs::file_time_type modified = fs::last_write_time(entry, error);
  properties.modified = error ? unreadable_text(entry, error) : long_date_text(modified);
  return properties;
}

SelectionProperties selection_properties(const fs::path& location, const std::vector<std::string>& names) {
  Totals totals;
  std::string commonType;
  // An entry that cannot be examined leaves its type and size unknown; an
  // unreadable part of a tree leaves only the counts and the size so.
  std::optional<std::string> typeFailure;
  std::optional<std::string> totalsFailure;
  for (const std::string& name : names) {
    const fs::path entry = location / name;
    std::error_code error;
    const fs::file_status status = fs::status(entry, error);
    if (error) {
      note_failure(typeFailure, unreadable_text(entry, error));
      note_failure(totalsFailure, unreadable_text(entry, error));
      continue;
    }
    if (fs::is_directory(status)) {
      merge_type(commonType, FolderType);
      ++totals.folders;
      if (const std::optional<std::string> failure = add_tree(entry, totals)) note_failure(totalsFailure, *failure);
      continue;
    }
    merge_type(commonType, file_type(entry).name);
    ++totals.files;
    totals.bytes += fs::file_size(entry, error);
    if (error) note_failure(totalsFailure, unreadable_text(entry, error));
  }

  SelectionProperties properties;
  properties.counts =
      totalsFailure ? *totalsFailure : fmt::format("{} Files, {} Folders", totals.files, totals.folders);
  if (typeFailure)
    properties.type = *typeFailure;
  else
    properties.type = commonType == MixedTypes ? commonType : fmt::format("All of type {}", commonType);
  properties.location = fmt::format("All in {}", location.string());
  properties.size = totalsFailure ? *totalsFailure : size_in_bytes_text(totals.bytes);
  return properties;
}

}  // namespace morva
