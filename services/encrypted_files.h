#pragma once

// Recognising files that the drive encrypted: every encrypted file begins
// with its nonce written as at least 32 hexadecimal digits.

#include <filesystem>

namespace morva {

struct ServiceContext;

// Whether the file's first 32 bytes can be read and are all hexadecimal
// digits (either case). Shorter or unreadable files are not encrypted.
bool looks_encrypted(const std::filesystem::path& file) noexcept;

// Whether every file in the folder and all its subfolders looks encrypted;
// an empty folder does. A folder reached twice (through a link) is tested
// once. Raises "directory_iterator::directory_iterator",
// "directory_iterator::operator++" and "status", and the refusal of
// require_no_link_out_of_drive for an entry of a drive folder that leads out
// of the drive.
bool holds_only_encrypted(const ServiceContext& context, const std::filesystem::path& folder);

}  // namespace morva
