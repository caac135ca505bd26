/*
 * Keeps the hand-out folders of this run and of earlier runs, and cleans them up. At start, each
 * leftover is taken over and its unchanged and never-handed-out files are removed; a folder that
 * cannot be settled away stays in the list. At the end every listed folder is walked again and its
 * changed opened copies are offered back through save_back. A folder leaves the list only once it
 * is settled away, and an error in one folder is logged and leaves it listed while the others are
 * still handled.
 */
#include "services/handed_out_files.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "services/bindings.h"
#include "services/drive_bounds.h"
#include "services/file_engine.h"
#include "services/save_back.h"
#include "services/service_log.h"
#include "services/unfinished_files.h"

namespace morva {

namespace fs = std::filesystem;

namespace {

// Reasons a changed copy is kept, written into its "Kept changed copy" log line.
constexpr const char* OfferedAtEnd = "it is offered back into the drive when the program ends";
constexpr const char* DraggedOut = "a dragged-out file is not saved back";
constexpr const char* NoBinding = "no valid binding for its drive folder";
constexpr const char* NotRegular = "it is no longer a regular file";

// Saves a changed copy back into the drive; why it was not, or nothing
// when it was.
std::string save_back(ServiceContext& context, const HandOutFolder& folder, const HandedOutEntry& entry,
                      const SaveBackQuestion& ask, const SaveBackNotice& tell) {
  // An empty string back means saved; any other string is the reason the copy stays.
  if (entry.kind != HandOutKind::OpenedCopy) return DraggedOut;
  const fs::path copy = folder.path() / entry.name;
  try {
    const fs::path source(entry.source);
    const std::string driveFolder = source.parent_path().string();
    // Exceptions thrown by these checks land in the outer catch, and their message becomes the
    // refusal.
    require_inside_drive(context, driveFolder, "nothing saved back");
    if (!find_binding(context, driveFolder, true).found) return NoBinding;
    // A link put in the copy's place would lead the encryption to another file.
    if (!folder.open_regular_file(entry).valid()) return NotRegular;
    if (!ask(copy, entry.source)) return "not saved back";
    // Opened again after the question, so that an edit saved meanwhile is taken.
    const OpenDescriptor opened = folder.open_regular_file(entry);
    if (!opened.valid()) return NotRegular;
    const BindingLookup binding = find_binding(context, driveFolder, false);
    if (!binding.found) return NoBinding;
    // A manifest of an earlier run does not tell: the settings of the moment.
    const FileSettings settings = entry.settings.value_or(current_file_settings(context));
    try {
      // Encryption errors are logged in full but reported as a short reason; the copy stays either
      // way.
      const SavedBack saved = save_back_copy(context, binding, settings, opened, entry);
      if (saved.beside) {
        publish_log(fmt::format("Saved changed copy {} of {} beside it as {}: its drive file changed since it was opened",
                                copy.string(), entry.source, saved.driveFile.string()));
        tell(fmt::format("{} changed in the drive while it was open here. Both versions are kept: your changes are "
                         "saved beside it as {}.",
                         source.filename().string(), saved.driveFile.filename().string()));
      }
    } catch (const std::exception& error) {
      publish_log("QuorVane encrypt exception:" + std::string(error.what()));
      return "saving it back failed";
    }
    return {};
  } catch (const std::exception& error) {
    return error.what();
  }
}

void log_kept(const fs::path& copy, const HandedOutEntry& entry, std::string_view reason) {
  publish_log(fmt::format("Kept changed copy {} of {}: {}", copy.string(), entry.source, reason));
}

// The hand-out folders of the private folder, by name.
std::vector<fs::path> hand_out_folders_in(const fs::path& privateFolder) {
  std::vector<fs::path> folders;
  std::error_code error;
  // Errors come back through the error code, so a broken listing ends the loop and keeps the
  // folders found so far instead of throwing.
  fs::directory_iterator entry(privateFolder, error);
  for (; !error && entry != fs::directory_iterator(); entry.increment(error))
    if (is_hand_out_folder_name(entry->path().filename().string())) folders.push_back(entry->path());
  if (error)
    publish_log(fmt::format("ERROR: the search for handed-out files in {} broke off: {}", privateFolder.string(),
                            error.message()));
  return folders;
}

}  // namespace

HandOutFolder& HandedOutFiles::new_folder(std::string_view kind) {
  if (privateFolder_.empty()) throw std::runtime_error("there is no private folder for decrypted copies");
  // Each folder lives behind its own pointer, so the returned reference stays valid when the
  // vector grows.
  return *folders_.emplace_back(std::make_unique<HandOutFolder>(privateFolder_, kind));
}

bool HandedOutFiles::settle(HandOutFolder& folder, std::vector<HandedOutEntry> kept) {
  // Taken before the move. When changed copies were kept, the folder staying is expected and each
  // copy already has its own log line. The extra line is therefore written only for a folder that
  // stays because of foreign files.
  const bool keptChanges = !kept.empty();
  if (folder.settle(std::move(kept))) return true;
  if (!keptChanges)
    publish_log(fmt::format("Kept {}: it holds files that the program did not put there", folder.path().string()));
  return false;
}

void HandedOutFiles::take_over_leftovers() {
  remove_unfinished_files(privateFolder_, file_stamp_now());
  for (const fs::path& path : hand_out_folders_in(privateFolder_)) {
    std::unique_ptr<HandOutFolder> folder = HandOutFolder::take_over(path);
    // Null when another running program holds the folder or it is not a real folder of this user;
    // it is then left untouched and not listed.
    if (!folder) continue;
    try {
      std::vector<HandedOutEntry> kept = folder->remove_unchanged();
      for (const HandedOutEntry& entry : kept)
        log_kept(folder->path() / entry.name, entry, entry.kind == HandOutKind::OpenedCopy ? OfferedAtEnd : DraggedOut);
      // A folder settled away is not listed. One that stays, or whose cleanup threw, is kept so
      // that return_all deals with it at the end.
      if (settle(*folder, std::move(kept))) {
        publish_log(fmt::format("Removed handed-out files {} left by an earlier run", path.string()));
        continue;
      }
    } catch (const std::exception& error) {
      publish_log(fmt::format("ERROR: {}", error.what()));
    }
    folders_.push_back(std::move(folder));
  }
}

void HandedOutFiles::return_all(ServiceContext& context, const SaveBackQuestion& ask, const SaveBackNotice& tell) {
  // A folder leaves the list only when this returns true, that is when settle removed it; one that
  // threw stays listed.
  std::erase_if(folders_, [&](const std::unique_ptr<HandOutFolder>& folder) {
    try {
      std::vector<HandedOutEntry> kept;
      // Unchanged files are already removed here, so only changed ones reach save_back.
      for (HandedOutEntry& entry : folder->remove_unchanged()) {
        const fs::path copy = folder->path() / entry.name;
        const std::string refusal = save_back(context, *folder, entry, ask, tell);
        if (refusal.empty()) {
          // A copy saved back is removed; if that throws, the error is logged and the folder stays
          // listed.
          folder->remove_file(entry);
          continue;
        }
        log_kept(copy, entry, refusal);
        kept.push_back(std::move(entry));
      }
      return settle(*folder, std::move(kept));
    } catch (const std::exception& error) {
      publish_log(fmt::format("ERROR: {}", error.what()));
    }
    return false;
  });
}

}  // namespace morva
