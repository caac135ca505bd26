/*
 * Decides whether a folder tree holds only encrypted files by walking it depth first. Each entry
 * whose link leads out of the drive is refused, and the first 32 bytes of each non-folder entry
 * are read. A set of (device, inode) pairs, shared across the recursion, keeps a folder that is
 * reached twice, as through a link loop, from being walked again.
 */
#include "services/encrypted_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <set>
#include <utility>

#include "services/checked_filesystem.h"
#include "services/drive_bounds.h"

namespace morva {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t NonceDigits = 32;

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

using FileIdentity = std::pair<dev_t, ino_t>;

// Records the folder as tested; false when it was tested before.
bool first_visit(const fs::path& folder, std::set<FileIdentity>& visited) {
  struct stat status {};
  // A folder whose status cannot be read is never recorded, so it counts as a first visit each
  // time it is reached.
  if (::stat(folder.c_str(), &status) != 0) return true;
  return visited.emplace(status.st_dev, status.st_ino).second;
}

bool holds_only_encrypted(const ServiceContext& context, const fs::path& folder, std::set<FileIdentity>& visited) {
  if (!first_visit(folder, visited)) return true;
  for (const fs::path& entry : checked::folder_entries(folder)) {
    require_no_link_out_of_drive(context, entry, "nothing copied");
    const bool passes =
        checked::is_folder(entry) ? holds_only_encrypted(context, entry, visited) : looks_encrypted(entry);
    if (!passes) return false;
  }
  return true;
}

}  // namespace

bool looks_encrypted(const fs::path& file) noexcept {
  try {
    // Only a regular file: reading a pipe or a device could block for ever.
    std::error_code error;
    if (!fs::is_regular_file(file, error)) return false;
    std::ifstream in(file, std::ios::binary);
    std::array<char, NonceDigits> start{};
    // A file shorter than 32 bytes, such as one of 20 bytes, fails this read and is judged not
    // encrypted.
    if (!in.read(start.data(), start.size())) return false;
    return std::all_of(start.begin(), start.end(), is_hex_digit);
  } catch (...) {
    return false;
  }
}

bool holds_only_encrypted(const ServiceContext& context, const fs::path& folder) {
  std::set<FileIdentity> visited;
  return holds_only_encrypted(context, folder, visited);
}

}  // namespace morva
