#include "ui/files/chosen_files.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QMimeData>

#include "ui/dragdrop/dropped_files.h"

namespace morva {

namespace {

constexpr int PreviewSide = 200;

// A picture's preview with its size in pixels, which tells whether it
// makes a keypic with enough keys.
void add_picture_preview(QFileDialog& dialog) {
  auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
  if (!grid) return;
  auto* preview = new QLabel(&dialog);
  preview->setObjectName("picturePreview");
  preview->setFixedWidth(PreviewSide);
  preview->setAlignment(Qt::AlignCenter);
  preview->setWordWrap(true);
  grid->addWidget(preview, 0, grid->columnCount(), grid->rowCount(), 1);
  QObject::connect(&dialog, &QFileDialog::currentChanged, preview, [preview](const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid()) {
      preview->clear();
      return;
    }
    reader.setScaledSize(size.scaled(PreviewSide, PreviewSide, Qt::KeepAspectRatio));
    const QImage picture = reader.read();
    preview->setPixmap(QPixmap::fromImage(picture));
    preview->setToolTip(QString("%1 \u00d7 %2 pixels").arg(size.width()).arg(size.height()));
  });
}

}  // namespace

std::vector<std::filesystem::path> choose_files(QWidget* parent, const FilePicker& picker) {
  QFileDialog dialog(parent, picker.title);
  dialog.setObjectName(picker.objectName);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // Files come from elsewhere, never from the drive folder shown.
  dialog.setDirectory(QDir::homePath());
  if (!picker.nameFilters.isEmpty()) dialog.setNameFilters(picker.nameFilters);
  if (picker.picturePreview) {
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    add_picture_preview(dialog);
  }
  if (dialog.exec() != QDialog::Accepted) return {};
  // Read as a drop's file list, so that the names are taken as a drop takes them.
  QMimeData chosen;
  chosen.setUrls(dialog.selectedUrls());
  return dropped_files(chosen);
}

}  // namespace morva
