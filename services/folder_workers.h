#pragma once

// Folder operations: opening a drive folder (it becomes the current
// directory and fills the views), creating a drive folder, deleting a file
// or folder.

#include <stop_token>

namespace morva {

struct ServiceContext;

// "FolderNew1" parent folder, "FolderNew2" the new folder's name: one plain
// name, not ".", "..", ".keypics" or anything with a separator. The new
// folder must lie inside the drive.
void folder_new_worker(std::stop_token stop, ServiceContext& context);
// "FolderOpen" folder. Only a drive folder (one with ".keypics") inside the
// drive opens.
void folder_open_worker(std::stop_token stop, ServiceContext& context);
// "UnknownDelete" file or folder inside the home folder; a folder goes with
// everything below it.
void unknown_delete_worker(std::stop_token stop, ServiceContext& context);

}  // namespace morva
