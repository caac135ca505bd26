#pragma once

// The drive folder that the program shows first: the home folder, or the
// folder named on the command line, `morvadrive [FOLDER]`.

#include <QStringList>
#include <filesystem>
#include <optional>
#include <string>

namespace morva {

struct ServiceContext;

// Reads the command line: --help (Qt's own options included), --version and
// at most one FOLDER, made absolute against the current
// directory. Prints the help, the version or what is wrong with the command
// line and ends the program for those, as command-line programs do.
std::optional<std::filesystem::path> start_folder_argument(const QStringList& arguments);

// Why the folder cannot be shown at start, or nothing when it can: it must
// exist, be a folder, lie inside the drive with its links resolved, and be
// a drive folder (hold ".keypics").
std::string refusal_of_start_folder(const ServiceContext& context, const std::filesystem::path& folder);

}  // namespace morva
