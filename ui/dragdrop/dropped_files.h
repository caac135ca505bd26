#pragma once

// The files of a drop: a desktop's file manager drags them as a list of
// local file URLs (text/uri-list).

#include <QMimeData>
#include <filesystem>
#include <vector>

namespace morva {

// Whether the data lists at least one local file.
bool offers_local_files(const QMimeData& data);

// The canonical paths of the listed local files, in list order, byte for
// byte as the URLs name them (see file_urls.h). Names whose canonical form
// cannot be resolved (a file that no longer exists, a folder on the way that
// cannot be read) and URLs that are not local files are left out.
std::vector<std::filesystem::path> dropped_files(const QMimeData& data);

}  // namespace morva
