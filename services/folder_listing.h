#pragma once

// How the views show the entries of the folder shown: which entries they
// skip, which sub-folders the folder tree holds, and how a keypic of the
// folder's store gets its row.

#include <filesystem>
#include <optional>

#include "services/main_window.h"

namespace morva {

struct ServiceContext;

struct ShownEntry {
  ListedEntry row;
  // A sub-folder that the folder tree shows: every one but a link that
  // leads out of the drive.
  bool inTree = false;
};

// The entry as the views show it, a folder or not, or nothing for what they
// skip: unfinished outputs, a sync client's own entries and the keypic store.
std::optional<ShownEntry> shown_entry(const ServiceContext& context, const std::filesystem::path& entry, bool isFolder);

// Shows a keypic of the folder's store: a row with its icon when the icon
// was made, otherwise asks for the icon, which brings the row. Unfinished
// copies and folders in the store are skipped.
void show_keypic(ServiceContext& context, const std::filesystem::path& folder, const std::filesystem::path& keypic,
                 MainWindowOperations* window);

}  // namespace morva
