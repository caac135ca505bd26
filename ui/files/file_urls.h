#pragma once

// Local file URLs that carry a path's bytes: a byte that is not part of
// UTF-8 stays percent-encoded in the URL ("%E9"), where QUrl's file path
// texts, and QFile's name conversions, turn it into U+FFFD.

#include <QUrl>
#include <filesystem>
#include <optional>

namespace morva {

// The URL of an absolute path; for a UTF-8 path the same as
// QUrl::fromLocalFile.
QUrl file_url(const std::filesystem::path& path);

// The path that a local file URL names, byte for byte; nothing for another
// kind of URL.
std::optional<std::filesystem::path> local_file_path(const QUrl& url);

}  // namespace morva
