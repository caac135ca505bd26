/*
 * Picks the private folder for decrypted copies. Candidate parents are tried best first, and each
 * is skipped with a note when it is not a folder or lies inside the drive. In the first one that
 * passes, a fixed per-user name is used if it passes the ownership and permission check; otherwise
 * a fresh randomly named folder is made beside it.
 */
#include "services/hand_out_place.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <system_error>

#include "services/drive_paths.h"

namespace morva {

namespace fs = std::filesystem;

namespace {

// The folders to put the hand-out folder in, best first.
std::vector<fs::path> candidate_parents(std::vector<std::string>& notes) {
  std::vector<fs::path> parents;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
    // A relative path would resolve against the working directory, so it is noted and skipped.
    if (fs::path(runtime).is_absolute())
      parents.emplace_back(runtime);
    else
      notes.push_back(fmt::format("XDG_RUNTIME_DIR ({}) is not an absolute path; it is not used", runtime));
  }
  std::error_code error;
  const fs::path temporary = fs::temp_directory_path(error);
  // On error the temporary folder is left out; "/tmp" is always appended last, so the list is
  // never empty, though it may hold "/tmp" twice.
  if (!error) parents.push_back(fs::absolute(temporary, error).lexically_normal());
  parents.emplace_back("/tmp");
  return parents;
}

// Whether the folder is a real folder of this user that only they can use,
// examined through one descriptor, which cannot be a link.
bool is_private_folder(const fs::path& folder) {
  // O_NOFOLLOW makes the open fail when the last component is a link, and fstat then reads the
  // very folder opened rather than a path that could change between checks.
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0) return false;
  struct stat status {};
  // Mode bits 077 are group and other access; any of them set makes the folder not private.
  const bool private_ = ::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
                        (status.st_mode & 077) == 0;
  ::close(descriptor);
  return private_;
}

}  // namespace

HandOutPlace choose_hand_out_place(const fs::path& drive) {
  HandOutPlace place;
  std::optional<fs::path> parent;
  for (const fs::path& candidate : candidate_parents(place.notes)) {
    std::error_code error;
    if (!fs::is_directory(candidate, error)) {
      place.notes.push_back(fmt::format("Decrypted copies do not go to {}: it is not a folder", candidate.string()));
      continue;
    }
    if (!lies_within(candidate, drive)) {
      parent = candidate;
      break;
    }
    place.notes.push_back(
        fmt::format("Decrypted copies do not go to {}: it lies inside the drive {}, from where they could be synced",
                    candidate.string(), drive.string()));
  }
  // Reached only when every candidate was rejected.
  if (!parent) throw fs::filesystem_error("mkdtemp", drive, std::make_error_code(std::errc::permission_denied));
  const std::string name = fmt::format("MorvaDrive-{}", ::geteuid());
  const fs::path fixed = *parent / name;
  ::mkdir(fixed.c_str(), 0700);
  if (is_private_folder(fixed)) {
    place.folder = fixed;
    return place;
  }
  std::string pattern = (*parent / (name + "-XXXXXX")).string();
  // mkdtemp makes the folder with mode 0700 under a fresh name.
  if (::mkdtemp(pattern.data()) == nullptr)
    throw fs::filesystem_error("mkdtemp", pattern, std::error_code(errno, std::system_category()));
  place.folder = pattern;
  place.notes.push_back(fmt::format("{} is not a private folder of this user; decrypted copies go to {} instead",
                                    fixed.string(), place.folder.string()));
  return place;
}

}  // namespace morva
