#pragma once

// Encryption into the drive: a dropped file or folder is expanded into file
// encryptions, and each file is encrypted into its destination drive folder
// with the binding that governs that folder.

#include <stop_token>
#include <string>

#include "engine/byte_stream.h"

namespace morva {

struct ServiceContext;

// Encrypts the file `source` into the drive folder `destination` under its
// own name, with the binding that governs the folder (full lookup), and
// gives the output the source's write time; the output replaces a drive
// file of that name only once it is complete. True when it was encrypted;
// false after a "Log" line saying why. Throws std::invalid_argument when the
// destination is not inside the drive, and what find_binding throws. The
// watch sees the file's bytes pass; when it stops the encryption,
// StreamStopped is thrown and no output is left.
bool encrypt_into_drive_folder(ServiceContext& context, const std::string& source, const std::string& destination,
                               const StreamWatch& watch = {});

// "EncryptUnknownSrc" file or folder, "EncryptUnknownDst" destination drive folder.
void encrypt_unknown_worker(std::stop_token stop, ServiceContext& context);
// "EncryptFileSrc" file, "EncryptFileDst" destination drive folder. Files
// are encrypted side by side (file_work_pool.h) and may finish in any order.
void encrypt_file_worker(std::stop_token stop, ServiceContext& context);

}  // namespace morva
