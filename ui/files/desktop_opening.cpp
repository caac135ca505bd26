#include "ui/files/desktop_opening.h"

#include <fmt/format.h>

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <optional>
#include <string>

#include "engine/byte_stream.h"
#include "engine/file_io.h"
#include "services/drive_paths.h"
#include "services/service_log.h"
#include "ui/files/file_urls.h"
#include "ui/files/mime_applications.h"
#include "ui/files/open_with_choice.h"
#include "ui/window/product_name.h"
#include "ui/window/reporting_failures.h"

namespace morva {

namespace {

namespace fs = std::filesystem;

// xdg-open's status when no application is set up for the file's type.
constexpr int NoApplication = 3;

QString path_text(const fs::path& path) { return QString::fromStdString(path.string()); }

void report_execute_failure(const fs::path& copy) { publish_log(fmt::format("Execute of {} FAILED!", copy.string())); }

// An application for the copy's type, or a program the user names with
// its own arguments, started on the copy.
void open_with_program(const fs::path& copy, QWidget* parent) {
  std::optional<QStringList> command = choose_open_command(parent, path_text(copy), xdg_folders_from_environment());
  if (!command || command->isEmpty()) return;
  const QString program = command->takeFirst();
  if (!QProcess::startDetached(program, *command)) report_execute_failure(copy);
}

// The place the user chooses for a copy, outside the drive; nothing when
// they cancel.
std::optional<std::string> choose_copy_target(const fs::path& copy, const fs::path& drive, QWidget* parent) {
  QFileDialog dialog(parent, "Save a copy");
  dialog.setObjectName("saveCopyDialog");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDirectory(QDir::homePath());
  dialog.selectFile(QDir(QDir::homePath()).filePath(path_text(copy.filename())));
  for (;;) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    const std::string target = dialog.selectedFiles().first().toStdString();
    // Judged by where the bytes would land, links resolved.
    if (!lies_within(target, drive)) return target;
    QMessageBox::warning(parent, ProductName,
                         QString("A copy cannot be saved inside the drive %1: its files are kept encrypted, and a "
                                 "decrypted copy there would lie among them in plain text, where a sync client "
                                 "takes it too. Choose a folder outside the drive.")
                             .arg(path_text(drive)));
  }
}

// A copy where the user chooses: it appears whole or not at all, readable
// by the user only, as the decrypted copy is.
void save_copy(const fs::path& copy, const fs::path& drive, QWidget* parent) {
  reporting_failures([&] {
    const std::optional<std::string> target = choose_copy_target(copy, drive, parent);
    if (!target) return;
    FileSource source(copy.string());
    AtomicFileWriter out(*target);
    pump(source, source.remaining(), out);
    out.commit();
    publish_log(fmt::format("Saved a copy of {} as {}", copy.filename().string(), *target));
  });
}

// Why the desktop did not open the copy, as the user reads it.
void offer_other_ways(const fs::path& copy, const fs::path& drive, const QString& why, QWidget* parent) {
  QMessageBox box(QMessageBox::Information, ProductName, why.arg(path_text(copy.filename())), QMessageBox::NoButton,
                  parent);
  QPushButton* openWith = box.addButton("Open with\u2026", QMessageBox::AcceptRole);
  QPushButton* save = box.addButton("Save a copy\u2026", QMessageBox::AcceptRole);
  box.addButton(QMessageBox::Cancel);
  box.exec();
  if (box.clickedButton() == openWith)
    open_with_program(copy, parent);
  else if (box.clickedButton() == save)
    save_copy(copy, drive, parent);
}

// xdg-open on one copy. It may wait for the application it started until
// the user closes that; a window that ends first takes the opener along, and
// that end is no answer of the desktop's. The application stays open.
class DesktopOpener final : public QProcess {
 public:
  using QProcess::QProcess;
  ~DesktopOpener() override {
    blockSignals(true);
    if (state() == QProcess::NotRunning) return;
    kill();
    waitForFinished();
  }
  DesktopOpener(const DesktopOpener&) = delete;
  DesktopOpener& operator=(const DesktopOpener&) = delete;
};

}  // namespace

std::string& desktop_open_program() {
  static std::string program = "xdg-open";
  return program;
}

void open_on_desktop(const fs::path& copy, const fs::path& drive, QWidget* parent) {
  auto* process = new DesktopOpener(parent);
  // A desktop that cannot open the copy, for whatever reason, still leaves the user other ways to it.
  const auto failed = [copy, drive, parent] {
    report_execute_failure(copy);
    offer_other_ways(copy, drive, "The desktop could not open %1.", parent);
  };
  QObject::connect(process, &QProcess::errorOccurred, process, [process, failed](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;  // a crash also ends in finished
    process->deleteLater();
    failed();
  });
  QObject::connect(process, &QProcess::finished, process,
                   [process, copy, drive, parent, failed](int status, QProcess::ExitStatus how) {
                     process->deleteLater();
                     if (how == QProcess::NormalExit && status == 0) return;
                     if (how != QProcess::NormalExit || status != NoApplication) return failed();
                     publish_log(fmt::format("ERROR: no application is set up to open {}", copy.string()));
                     offer_other_ways(copy, drive, "No application is set up to open %1.", parent);
                   });
  // As a URL, so that a name that is not UTF-8 keeps its bytes.
  process->start(QString::fromStdString(desktop_open_program()), {file_url(copy).toString(QUrl::FullyEncoded)});
}

}  // namespace morva
