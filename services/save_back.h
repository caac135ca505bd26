#pragma once

// Saving a changed copy of an opened drive file back into the drive without
// ever replacing a version that the copy did not come from: a sync client,
// another window or another machine may have written the drive file since.

#include <filesystem>

#include "engine/open_descriptor.h"
#include "services/bindings.h"
#include "services/file_engine.h"
#include "services/hand_out_folder.h"

namespace morva {

struct ServiceContext;

struct SavedBack {
  std::filesystem::path driveFile;  // where the changes now lie
  // The drive file had changed: the changes lie beside it as a file of
  // their own, and both versions are kept.
  bool beside = false;
};

// Encrypts the copy open as `copy` (a regular file) with the binding's keys
// and `settings` into the drive folder of `entry.source`. It replaces the
// drive file only while that is the very version the copy was opened from:
// the same file, size and write time as recorded, and the same bytes,
// checked once more right before the replace. Otherwise the output takes
// the drive file's name if that names nothing, or else a free name beside
// it (see free_name_beside), never replacing anything. The output takes
// the copy's write time and appears only once complete; the file view
// gains its row when the folder is shown. Throws what the engine throws,
// and std::filesystem::filesystem_error when the output cannot be made or
// placed; nothing of the output remains then.
SavedBack save_back_copy(ServiceContext& context, const BindingLookup& binding, const FileSettings& settings,
                         const OpenDescriptor& copy, const HandedOutEntry& entry);

}  // namespace morva
