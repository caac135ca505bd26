/*
 * Reads the command line for a start folder and checks that folder before the window shows it.
 * start_folder_argument lets Qt's parser answer --help and --version, and ends the program when
 * more than one FOLDER is given. refusal_of_start_folder returns an empty string when the folder
 * may be shown. Otherwise it returns the first reason the folder cannot be shown.
 */
#include "ui/window/start_folder.h"

#include <fmt/format.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <system_error>

#include "services/drive_bounds.h"

namespace morva {

namespace fs = std::filesystem;

std::optional<fs::path> start_folder_argument(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription("MorvaDrive: a file manager for a drive folder whose files are stored encrypted.");
  parser.addHelpOption();
  parser.addVersionOption();
  // Taken by QApplication before the parser sees them; listed for --help only.
  parser.addOptions({{"style", "Widget style, such as Fusion.", "style"},
                     {"stylesheet", "Style sheet file for the widgets.", "file"},
                     {"widgetcount", "Prints the number of widgets left at the end."},
                     // Answered before the window starts; listed here for --help.
                     {"end-bindings",
                      "Ends the bindings of the MorvaDrive windows running in this session, then exits: for scripts "
                      "and lock hooks."}});
  parser.addPositionalArgument("FOLDER", "The drive folder to show at start; the home drive when none is given.",
                               "[FOLDER]");
  // --help lists Qt's own options (-platform, -style, ...) as well.
  QStringList given = arguments;
  // Rewriting -h and --help to --help-all makes process() list Qt's own options as well; process()
  // prints and exits itself on help, version or an unknown option.
  for (QString& argument : given)
    if (argument == "-h" || argument == "--help") argument = "--help-all";
  parser.process(given);
  const QStringList folders = parser.positionalArguments();
  // "morvadrive a b" ends here with a failure status, the error line followed by the full help.
  if (folders.size() > 1) {
    std::fprintf(stderr, "%s: one FOLDER at most\n\n%s", qPrintable(QCoreApplication::applicationName()),
                 qPrintable(parser.helpText()));
    std::exit(EXIT_FAILURE);
  }
  if (folders.isEmpty()) return std::nullopt;
  // absolute() resolves against the current directory only; links are not resolved and existence
  // is not checked here.
  return fs::absolute(fs::path(folders.front().toStdString()));
}

std::string refusal_of_start_folder(const ServiceContext& context, const fs::path& folder) {
  constexpr const char* Instead = "the home drive is shown instead";
  std::error_code error;
  const fs::file_status status = fs::status(folder, error);
  // A missing folder falls through to the existence check for its own wording; any other failure,
  // such as a denied permission, is reported as unreachable.
  if (error && error != std::errc::no_such_file_or_directory)
    return fmt::format("{} cannot be reached: {}; {}", folder.string(), error.message(), Instead);
  if (!fs::exists(status)) return fmt::format("{} does not exist; {}", folder.string(), Instead);
  if (!fs::is_directory(status)) return fmt::format("{} is not a folder; {}", folder.string(), Instead);
  try {
    // The refusal's text becomes the result unchanged.
    require_inside_drive(context, folder, Instead);
  } catch (const std::exception& refusal) {
    return refusal.what();
  }
  // A failure to check for .keypics also counts as not a drive folder.
  if (!fs::is_directory(folder / ".keypics", error))
    return fmt::format("{} is not a drive folder (it has no .keypics folder); {}", folder.string(), Instead);
  return {};
}

}  // namespace morva
