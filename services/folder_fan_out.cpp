#include "services/folder_fan_out.h"

#include <fmt/format.h>

#include <filesystem>

#include "bus/queue.h"
#include "services/checked_filesystem.h"
#include "services/drive_bounds.h"
#include "services/drive_paths.h"
#include "services/main_window.h"
#include "services/service_log.h"

namespace morva {

namespace fs = std::filesystem;

void fan_out_folder(const ServiceContext& context, const std::string& source, const std::string& destination,
                    const FanOutTags& tags) {
  const fs::path sourceFolder(source);
  const fs::path folder = fs::path(destination) / entry_name(sourceFolder);
  require_inside_drive(context, folder, "nothing created");
  require_new_drive_entry(folder, "nothing created");
  if (lies_within(folder, sourceFolder)) {
    publish_log(fmt::format("ERROR: folder '{}' cannot go into '{}': it would land on itself or inside itself", source,
                            destination));
    return;
  }
  checked::create_directory(folder);
  checked::create_directory(folder / ".keypics");
  if (is_current_directory(destination))
    if (const auto window = main_window()) window->InsertFileItem(folder, true);

  const fs::path resolvedSource = checked::canonical(sourceFolder);
  for (const fs::path& entry : checked::folder_entries(sourceFolder)) {
    if (entry.filename() == ".keypics") {
      publish_log(fmt::format("Skipping keypic folder {}: keypics come into the drive through the keypic view only",
                              entry.string()));
      continue;
    }
    if (!checked::is_folder(entry, "directory_entry::status")) {
      rms::publish_group(
          {rms::Event(tags.fileSource, entry.string()), rms::Event(tags.fileDestination, folder.string())});
    } else if (lies_within(resolvedSource, entry)) {
      publish_log(fmt::format("ERROR: folder '{}' leads back into '{}' and is skipped", entry.string(), source));
    } else {
      rms::publish_group(
          {rms::Event(tags.folderSource, entry.string()), rms::Event(tags.folderDestination, folder.string())});
    }
  }
}

}  // namespace morva
