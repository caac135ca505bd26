/*
 * Checks a new name first, so the user gets a refusal in words. It then renames with renameat2 and
 * RENAME_NOREPLACE, so an entry that appears between the check and the rename is not overwritten.
 */
#include "ui/files/entry_renaming.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <stdio.h>

#include <cerrno>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "services/drive_paths.h"

namespace morva {

namespace fs = std::filesystem;

namespace {

// Returns the reason for refusing the name, or nothing when it may be used. The cheap textual
// checks come first, and the lookup on disk comes last.
std::optional<std::string> rename_refusal(const fs::path& folder, const std::string& newName) {
  if (newName.empty() || newName == "." || newName == "..") return fmt::format("\"{}\" is not a name", newName);
  if (newName.find('/') != std::string::npos) return fmt::format("a name cannot hold \"/\" ({})", newName);
  const fs::path target = folder / newName;
  if (newName == ".keypics" || is_temporary_file(target) || is_sync_client_entry(target))
    return fmt::format("the drive keeps the name {} for itself", newName);
  std::error_code error;
  // symlink_status counts a dangling link as an existing entry. A lookup that fails yields a
  // status that exists() treats as absent, which leaves the decision to renameat2.
  if (fs::exists(fs::symlink_status(target, error))) return fmt::format("{} already exists here", newName);
  return std::nullopt;
}

}  // namespace

void rename_entry(const fs::path& folder, const std::string& name, const std::string& newName) {
  if (const std::optional<std::string> refusal = rename_refusal(folder, newName)) throw std::invalid_argument(*refusal);
  const fs::path from = folder / name;
  const fs::path to = folder / newName;
  // Atomic and never over an entry that came meanwhile.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
    throw fs::filesystem_error("rename", from, to, std::error_code(errno, std::generic_category()));
}

}  // namespace morva
