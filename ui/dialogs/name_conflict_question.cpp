/*
 * Asks about a name conflict with a modal QMessageBox whose three buttons map one to one onto
 * ConflictChoice values, plus a checkbox to apply the answer to the rest. The box lives on the
 * stack and exec blocks until it closes; the clicked button is then compared with the three kept
 * pointers.
 */
#include "ui/dialogs/name_conflict_question.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

#include "ui/window/product_name.h"

namespace morva {

namespace {

QString version_text(const FileVersion& version) {
  // An empty size reads "size unknown" and an empty date drops the date clause, so a version with
  // neither shows just "size unknown".
  const QString size = version.size.empty() ? QString("size unknown") : QString("%1 bytes").arg(QString::fromStdString(version.size));
  if (version.date.empty()) return size;
  return QString("%1, modified %2").arg(size, QString::fromStdString(version.date));
}

}  // namespace

std::optional<ConflictAnswer> ask_name_conflict(QWidget* parent, const NameConflictQuestion& question) {
  QMessageBox box(QMessageBox::Question, ProductName,
                  QString("\"%1\" is already in the drive folder [%2].")
                      .arg(QString::fromStdString(question.name), QString::fromStdString(question.driveFolder)),
                  QMessageBox::NoButton, parent);
  box.setObjectName("nameConflictQuestion");
  box.setInformativeText(QString("In the drive: %1\nDropped from %2: %3\n\nReplace the drive's file with the one "
                                 "dropped, keep both (the dropped one under a new name), or skip the dropped one?")
                             .arg(version_text(question.driveFile), QString::fromStdString(question.droppedFrom),
                                  version_text(question.dropped)));
  QPushButton* replace = box.addButton("Replace", QMessageBox::DestructiveRole);
  QPushButton* keepBoth = box.addButton("Keep both", QMessageBox::AcceptRole);
  QPushButton* skip = box.addButton("Skip", QMessageBox::RejectRole);
  // Escape and the close box skip, as they do in file managers.
  box.setEscapeButton(skip);
  // Enter picks Keep both, the answer that neither overwrites nor drops a file.
  box.setDefaultButton(keepBoth);
  // Made without a parent because setCheckBox gives the box ownership; it is still read after
  // exec, while the box exists.
  auto* forAll = new QCheckBox("Apply to all");
  box.setCheckBox(forAll);
  box.exec();

  const QAbstractButton* clicked = box.clickedButton();
  ConflictAnswer answer;
  answer.applyToAll = forAll->isChecked();
  // When the box closes with none of the three buttons, the answer is dropped, even if Apply to
  // all was ticked.
  if (clicked == replace)
    answer.choice = ConflictChoice::Replace;
  else if (clicked == keepBoth)
    answer.choice = ConflictChoice::KeepBoth;
  else if (clicked == skip)
    answer.choice = ConflictChoice::Skip;
  else
    return std::nullopt;
  return answer;
}

}  // namespace morva
