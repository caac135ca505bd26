#include "services/drive_removal.h"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "engine/open_descriptor.h"
#include "services/drive_bounds.h"
#include "services/service_context.h"

namespace morva {

namespace fs = std::filesystem;

namespace {

// A folder opened this way is never reached through a link.
constexpr int FolderWithoutLinks = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

[[noreturn]] void fail(const char* operation, const fs::path& path, int error) {
  throw fs::filesystem_error(operation, path, std::error_code(error, std::generic_category()));
}

bool is_link(int folder, const fs::path& name) {
  struct stat status {};
  return ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
}

// The folder that holds the entry `below` (relative to `root`), opened step
// by step from `root`; nothing when a folder on the way is missing.
std::optional<OpenDescriptor> open_entry_folder(const fs::path& root, const fs::path& path, const fs::path& below,
                                                const char* operation, std::string_view consequence) {
  OpenDescriptor folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) fail(operation, root, errno);
  fs::path reached = root;
  for (const fs::path& step : below.parent_path()) {
    reached /= step;
    OpenDescriptor next(::openat(folder.get(), step.c_str(), FolderWithoutLinks));
    if (!next.valid()) {
      const int error = errno;
      if (error == ENOENT) return std::nullopt;
      if (is_link(folder.get(), step))
        throw std::invalid_argument(
            fmt::format("{} is reached through the link {}; {}", path.string(), reached.string(), consequence));
      fail(operation, path, error);
    }
    folder = std::move(next);
  }
  return folder;
}

using FolderListing = std::unique_ptr<DIR, int (*)(DIR*)>;

// The names in the open folder, without "." and "..".
std::vector<std::string> entry_names(DIR* listing, const fs::path& path) {
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  if (errno != 0) fail("remove_all", path, errno);
  return names;
}

std::uintmax_t remove_entry(int folder, const std::string& name, const fs::path& path) {
  struct stat status {};
  if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return 0;
    fail("remove_all", path, errno);
  }
  std::uintmax_t removed = 1;
  int flags = 0;
  if (S_ISDIR(status.st_mode)) {
    const int contents = ::openat(folder, name.c_str(), FolderWithoutLinks);
    if (contents < 0) fail("remove_all", path, errno);
    FolderListing listing(::fdopendir(contents), &::closedir);
    if (!listing) {
      const int error = errno;
      ::close(contents);
      fail("remove_all", path, error);
    }
    // Every name is read before any is removed: a folder changed while it
    // is read may leave names out of the listing.
    for (const std::string& child : entry_names(listing.get(), path))
      removed += remove_entry(::dirfd(listing.get()), child, path / child);
    flags = AT_REMOVEDIR;
  }
  if (::unlinkat(folder, name.c_str(), flags) != 0) fail("remove_all", path, errno);
  return removed;
}

}  // namespace

bool remove_file_below(const fs::path& root, const fs::path& below, std::string_view consequence) {
  const fs::path path = root / below;
  const std::optional<OpenDescriptor> folder = open_entry_folder(root, path, below, "remove", consequence);
  if (!folder) return false;
  if (::unlinkat(folder->get(), below.filename().c_str(), 0) == 0) return true;
  if (errno != ENOENT) fail("remove", path, errno);
  return false;
}

std::uintmax_t remove_from_drive(const ServiceContext& context, const fs::path& path, std::string_view consequence) {
  const fs::path entry = require_removable_inside_drive(context, path, consequence);
  // A keypic goes only by a keypic deletion; a whole drive folder takes its
  // keypics along, but a store or an entry of one is never removed this way.
  if (std::find(entry.begin(), entry.end(), ".keypics") != entry.end())
    throw std::invalid_argument(fmt::format("{} lies in a keypic folder; keypics are deleted from the keypic view; {}",
                                            path.string(), consequence));
  const std::optional<OpenDescriptor> folder =
      open_entry_folder(context.homePath, path, entry, "remove_all", consequence);
  return folder ? remove_entry(folder->get(), entry.filename().string(), path) : 0;
}

bool remove_file_from_drive(const ServiceContext& context, const fs::path& path, std::string_view consequence) {
  return remove_file_below(context.homePath, require_removable_inside_drive(context, path, consequence), consequence);
}

bool remove_keypic_from_drive(const ServiceContext& context, const fs::path& path, std::string_view consequence) {
  return remove_file_below(context.homePath, require_keypic_inside_drive(context, path, consequence), consequence);
}

}  // namespace morva
