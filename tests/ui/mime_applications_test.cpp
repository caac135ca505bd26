/*
 * Checks how desktop applications are found for a file's MIME types and how a command is built
 * from an Exec line. Temporary folders serve as the XDG config folder and two data folders.
 * Desktop entries are written under applications, and mimeapps.list names the default, added and
 * removed associations that applications_for must order and filter. exec_command turns one Exec
 * line and one file path into an argument list.
 */
#include "ui/files/mime_applications.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>
#include <vector>

namespace morva::test {
namespace {

void write(const QString& path, const QByteArray& text) {
  // section('/', 0, -2) drops the last part of the path, so the parent folders exist before the
  // file is opened.
  QDir().mkpath(path.section('/', 0, -2));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
}

// Each entry's Exec is its name followed by %F; extra appends keys such as Hidden.
QByteArray entry(const char* name, const char* types, const char* extra = "") {
  return QByteArray("[Desktop Entry]\nType=Application\nName=") + name + "\nName[de]=Anders\nExec=" + name +
         " %F\nMimeType=" + types + "\n" + extra;
}

std::vector<std::string> names(const std::vector<DesktopApplication>& applications) {
  std::vector<std::string> found;
  for (const DesktopApplication& application : applications) found.push_back(application.name.toStdString());
  return found;
}

TEST(MimeApplications, DefaultsComeFirstThenAddedThenDeclaredAndRemovedOnesNever) {
  QTemporaryDir root;
  const QString user = root.filePath("user"), system = root.filePath("system"), config = root.filePath("config");
  write(system + "/applications/viewer.desktop", entry("viewer", "text/plain;image/png;"));
  write(system + "/applications/editor.desktop", entry("editor", "text/plain;"));
  write(system + "/applications/gone.desktop", entry("gone", "text/plain;", "Hidden=true\n"));
  write(system + "/applications/unwanted.desktop", entry("unwanted", "text/plain;"));
  // Being in the kde subfolder gives this entry the desktop ID kde-writer.desktop, the name that
  // mimeapps.list uses for it.
  write(system + "/applications/kde/writer.desktop", entry("writer", "application/x-other;"));
  // The user's own entry of an ID stands over the system's.
  write(user + "/applications/editor.desktop", entry("my editor", "text/plain;"));
  write(config + "/mimeapps.list",
        "[Default Applications]\ntext/plain=kde-writer.desktop;missing.desktop\n"
        "[Added Associations]\ntext/plain=viewer.desktop;\n"
        "[Removed Associations]\ntext/plain=unwanted.desktop\n");
  const XdgFolders folders{{config}, {user, system}};

  // writer is the default, and missing.desktop has no file, so it is skipped; viewer is added;
  // editor comes from the user's copy. gone is hidden and unwanted is removed, so neither appears.
  EXPECT_EQ(names(applications_for({"text/plain"}, folders)),
            (std::vector<std::string>{"writer", "viewer", "my editor"}));
  // A broader type's applications after the type's own.
  EXPECT_EQ(names(applications_for({"text/x-csrc", "text/plain"}, folders)),
            (std::vector<std::string>{"writer", "viewer", "my editor"}));
  // viewer is the only application that declares image/png.
  EXPECT_EQ(names(applications_for({"image/png"}, folders)), (std::vector<std::string>{"viewer"}));
  EXPECT_TRUE(applications_for({"audio/ogg"}, folders).empty());
}

TEST(MimeApplications, ExecLinesTakeTheFileInPlaceOfItsFieldCode) {
  const struct {
    const char* exec;
    QStringList command;
  } cases[] = {
      {"viewer %f", {"viewer", "/t/a b.txt"}},
      {"viewer --new %U", {"viewer", "--new", "/t/a b.txt"}},
      {"viewer %i %c --x", {"viewer", "--x", "/t/a b.txt"}},
      {"\"/opt/my viewer\" --pct=100%% %F", {"/opt/my viewer", "--pct=100%", "/t/a b.txt"}},
      {"viewer", {"viewer", "/t/a b.txt"}},
  };
  for (const auto& c : cases) EXPECT_EQ(exec_command(c.exec, "/t/a b.txt"), c.command) << c.exec;
}

}  // namespace
}  // namespace morva::test
