// `morvadrive [FOLDER]`: a drive folder named at start is shown; any other
// is refused with its reason, and the home drive is shown.
#include "ui/window/start_folder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QMessageBox>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "ui_fixture.h"

namespace morva::test {
namespace {

namespace fs = std::filesystem;

// The message box of a refusal, once it shows over the window.
QMessageBox* shown_message_box() {
  // Looks through every top-level widget and returns the first visible message box, or nullptr
  // while none shows yet.
  for (QWidget* window : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) return box;
  return nullptr;
}

class StartFolder : public UiTest {};

TEST_F(StartFolder, ADriveFolderIsShownAndAnyOtherIsRefusedForTheHomeDrive) {
  make_drive_folder("sub/deeper");
  fs::create_directories(home() / "plain");
  writeFile(home() / "notes.txt", "a file");
  fs::create_directories(temp_.path() / "outside" / ".keypics");
  // A link inside home whose target lies outside the drive; the case below expects it to be
  // refused although its path starts in home.
  fs::create_directory_symlink(temp_.path() / "outside", home() / "link");
  const struct {
    const char* name;
    fs::path folder;
    std::string refusal;  // empty: shown
  } cases[] = {
      {"drive subfolder", home() / "sub" / "deeper", ""},
      {"home folder", home(), ""},
      {"outside folder", temp_.path() / "outside", " is not inside the drive "},
      {"link out of the drive", home() / "link", " is not inside the drive "},
      {"non-drive folder", home() / "plain", " is not a drive folder (it has no .keypics folder)"},
      {"file", home() / "notes.txt", " is not a folder"},
      {"missing folder", home() / "missing", " does not exist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStderr();
    // Stderr is captured only around construction, so any refusal must be printed while the window
    // is being built.
    app_ = std::make_unique<VeltApp>(home(), c.folder);
    const std::string errors = ::testing::internal::GetCapturedStderr();

    // A refused folder falls back to home. The log names the canonical path, which resolves links
    // such as home/link.
    const fs::path shown = c.refusal.empty() ? c.folder : home();
    EXPECT_TRUE(wait_for_log("Opening " + fs::canonical(shown).string())) << log_text();
    // The title shows the folder relative to home: sub/deeper gives [sub/deeper], while home
    // itself and every refusal give [.].
    const std::string relative = c.refusal.empty() ? fs::relative(c.folder, home()).string() : ".";
    EXPECT_EQ(dialog().windowTitle().toStdString(), "MORVA\u2122 Drive: [" + relative + "]");
    if (c.refusal.empty()) {
      EXPECT_EQ(errors, "");
      EXPECT_EQ(log_text().find("ERROR"), std::string::npos) << log_text();
    } else {
      // The refusal names the folder exactly as it was given, not its resolved path.
      const std::string reason = c.folder.string() + c.refusal;
      EXPECT_TRUE(errors.starts_with("MorvaDrive: " + reason)) << errors;
      EXPECT_TRUE(errors.ends_with("; the home drive is shown instead\n")) << errors;
      EXPECT_NE(log_text().find("ERROR: " + reason), std::string::npos) << log_text();
      // The message box may appear after construction returns, so it is waited for rather than
      // checked at once.
      ASSERT_TRUE(wait_until([] { return shown_message_box() != nullptr; }));
      EXPECT_TRUE(shown_message_box()->text().toStdString().starts_with(reason));
      shown_message_box()->close();
    }
    // Destroys the window before the next case builds its own.
    app_.reset();
  }
}

TEST(StartFolderArgument, IsOptionalAndTakenAgainstTheCurrentDirectory) {
  // A test application exists while the arguments are parsed.
  TestApplication application;
  EXPECT_EQ(start_folder_argument({"morvadrive"}), std::nullopt);
  // A relative argument is joined to the current directory, an absolute one is kept as it is, and
  // no argument yields nullopt.
  EXPECT_EQ(start_folder_argument({"morvadrive", "sub/deeper"}), fs::current_path() / "sub/deeper");
  EXPECT_EQ(start_folder_argument({"morvadrive", "/drive/sub"}), fs::path("/drive/sub"));
}

// A terminal may have no display: help and version need none.
TEST(StartFolderArgument, HelpAndVersionArePrintedWithoutADisplay) {
  TempDir dir;
  // Help lists Qt's options too: those of the platform and those of the widgets.
  for (const auto& [switches, expected] :
       {std::pair{"--help", "[FOLDER]"}, std::pair{"--help", "--platform <"}, std::pair{"--help", "--style <style>"},
        std::pair{"--version", "morvadrive "}}) {
    // env -u removes every display variable so the program starts with no display; its output and
    // errors go into one file, read back below.
    const std::string command = std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '") +
                                MORVA_DRIVE_PATH + "' " + switches + " >'" + (dir / "out") + "' 2>&1";
    const int status = std::system(command.c_str());
    const std::string out = readFile(dir / "out");
    // system returns a wait status: WIFEXITED and WEXITSTATUS pass only a normal exit with status
    // 0, failing on a signal or any other code.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << switches << ": " << out;
    EXPECT_NE(out.find(expected), std::string::npos) << switches << ": " << out;
  }
}

}  // namespace
}  // namespace morva::test
