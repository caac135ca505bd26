#pragma once

// Copying files that are already encrypted into a drive folder, without
// decrypting them: a dropped file or folder is checked and expanded, then
// each file is copied.

#include <stop_token>

namespace morva {

struct ServiceContext;

// "CopyUnknownSrc" file or folder, "CopyUnknownDst" destination drive folder.
void copy_unknown_worker(std::stop_token stop, ServiceContext& context);
// "CopyFileSrc" file, "CopyFileDst" destination drive folder.
void copy_file_worker(std::stop_token stop, ServiceContext& context);

}  // namespace morva
