/*
 * Builds a modal dialog that lists the desktop's applications for the file's types above a line
 * edit for a free command, and turns the accepted choice into a program and its arguments. Typing
 * a command disables the list. On accept, a non-empty typed command wins; otherwise the selected
 * application's Exec line goes through exec_command.
 */
#include "ui/files/open_with_choice.h"

#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <vector>

#include "ui/files/mime_applications.h"

namespace morva {

std::optional<QStringList> choose_open_command(QWidget* parent, const QString& file, const XdgFolders& folders) {
  const std::vector<DesktopApplication> applications = applications_for(mime_types_of(file), folders);
  QDialog dialog(parent);
  dialog.setObjectName("openWithDialog");
  dialog.setWindowTitle("Open with");
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(QString("Open %1 with:").arg(QFileInfo(file).fileName()), &dialog));
  auto* list = new QListWidget(&dialog);
  list->setObjectName("applicationList");
  for (const DesktopApplication& application : applications)
    new QListWidgetItem(QIcon::fromTheme(application.icon), application.name, list);
  // With no applications a placeholder row is shown, but the list is disabled and has no current
  // row, so accepting yields nothing unless a command was typed.
  if (applications.empty()) new QListWidgetItem("(no application is set up for this type)", list);
  list->setEnabled(!applications.empty());
  list->setCurrentRow(applications.empty() ? -1 : 0);
  layout->addWidget(list);
  auto* otherLabel = new QLabel("Or a program of your choice:", &dialog);
  auto* other = new QLineEdit(&dialog);
  other->setObjectName("programEdit");
  otherLabel->setBuddy(other);
  layout->addWidget(otherLabel);
  layout->addWidget(other);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Open | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
  // A program typed in is what the user means, over the list's choice.
  QObject::connect(other, &QLineEdit::textChanged, list,
                   [list](const QString& text) { list->setEnabled(text.trimmed().isEmpty() && list->count() > 0); });
  layout->addWidget(buttons);
  if (!applications.empty()) list->setFocus();
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;

  // A typed command is split with shell-like quoting and the file is appended as the last
  // argument, so "gimp -n" gives [gimp, -n, file].
  if (QStringList words = QProcess::splitCommand(other->text()); !words.isEmpty()) {
    words.append(file);
    return words;
  }
  const int row = list->currentRow();
  // row < 0 covers a list with no current item.
  if (applications.empty() || row < 0) return std::nullopt;
  return exec_command(applications[static_cast<std::size_t>(row)].exec, file);
}

}  // namespace morva
