/*
 * Decides for each entry whether the views show it and whether it belongs in the folder tree. It
 * also shows a keypic either from its recorded icon or by publishing a decode request.
 */
#include "services/folder_listing.h"

#include "services/checked_filesystem.h"
#include "services/drive_bounds.h"
#include "services/drive_paths.h"
#include "services/keypic_icon_workers.h"
#include "services/paced_requests.h"
#include "services/service_context.h"

namespace morva {

namespace fs = std::filesystem;

namespace {

// A link that leads out of the drive: the folder tree does not go there.
bool leads_out_of_drive(const ServiceContext& context, const fs::path& entry) {
  std::error_code error;
  // Only links are judged, by where the link itself lies. An error reading the entry counts as not
  // a link.
  return fs::is_symlink(entry, error) && !lies_within(entry, context.homePath);
}

}  // namespace

std::optional<ShownEntry> shown_entry(const ServiceContext& context, const fs::path& entry, bool isFolder) {
  if (is_temporary_file(entry) || is_sync_client_entry(entry)) return std::nullopt;
  if (!isFolder) return ShownEntry{ListedEntry{entry, false}, false};
  // Only a folder named ".keypics" is skipped; a file of that name still gets a row.
  if (entry.filename() == ".keypics") return std::nullopt;
  return ShownEntry{ListedEntry{entry, true}, !leads_out_of_drive(context, entry)};
}

void show_keypic(ServiceContext& context, const fs::path& folder, const fs::path& keypic,
                 MainWindowOperations* window) {
  if (is_temporary_file(keypic) || is_sync_client_entry(keypic) || checked::is_folder(keypic, "directory_entry::status"))
    return;
  // With a recorded icon but no window, nothing is shown and no decode is requested.
  if (const auto index = recorded_keypic_icon(context, keypic.string())) {
    if (window) window->InsertKeypicItem(keypic, *index);
  } else {
    // The decode request carries both the keypic and the folder whose store holds it.
    publish_request({rms::Event("KeyPicDecode", keypic.string()), rms::Event("KeyPicDecodeShadow", folder.string())});
  }
}

}  // namespace morva
