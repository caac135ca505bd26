#pragma once

// Encryption into the drive: a dropped file or folder is expanded into file
// encryptions, and each file is encrypted into its destination drive folder
// with the binding that governs that folder.

#include <stop_token>
#include <string>

namespace morva {

struct ServiceContext;

// "EncryptUnknownSrc" file or folder, "EncryptUnknownDst" destination drive folder.
void encrypt_unknown_worker(std::stop_token stop, ServiceContext& context);
// "EncryptFileSrc" file, "EncryptFileDst" destination drive folder. Files
// are encrypted side by side (file_work_pool.h) and may finish in any order.
void encrypt_file_worker(std::stop_token stop, ServiceContext& context);

}  // namespace morva
