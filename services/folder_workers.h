#pragma once

// Folder operations: opening a drive folder (it becomes the current
// directory and fills the views), creating a drive folder, deleting a file
// or folder.

#include "bus/queue.h"

#include <stop_token>

namespace morva {

// "FolderNew1" parent folder, "FolderNew2" the new folder's name.
void folder_new_worker(std::stop_token stop, const rms::QueueRef& queue);
// "FolderOpen" folder.
void folder_open_worker(std::stop_token stop, const rms::QueueRef& queue);
// "UnknownDelete" file or folder.
void unknown_delete_worker(std::stop_token stop, const rms::QueueRef& queue);

}  // namespace morva
