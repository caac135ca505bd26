/*
 * Shows keypics as a wrapping grid of 128-pixel icons, each row holding its name's bytes and an
 * index into keypicImages_ under two item roles. addImage stores a thumbnail and returns the index
 * that insertKeypic attaches to a row. Rows are found by a linear scan of decoded names, so each
 * insert, removal or name lookup walks the whole list.
 */
#include "ui/views/keypic_view.h"

#include <QPainter>
#include <utility>

#include "ui/files/name_bytes.h"
#include "ui/views/keypic_thumbnail.h"

namespace morva {

namespace {

constexpr int ImageIndexRole = Qt::UserRole;
constexpr int ThumbnailSize = 128;

}  // namespace

KeypicView::KeypicView(QWidget* parent) : QListWidget(parent) {
  setViewMode(QListView::IconMode);
  setIconSize(QSize(ThumbnailSize, ThumbnailSize));
  // Keypics are kept arranged in columns from the left.
  setFlow(QListView::TopToBottom);
  setWrapping(true);
  setMovement(QListView::Static);
  setResizeMode(QListView::Adjust);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setDragEnabled(false);
}

// The transparent margins are painted over KeypicBackground for the icon, while the untouched
// pixmap stays available through image(). The returned index is the new size minus one: the third
// image added gets index 2.
std::int64_t KeypicView::addImage(const QImage& thumbnail) {
  const QPixmap picture = QPixmap::fromImage(thumbnail);
  QPixmap shown(picture.size());
  shown.fill(KeypicBackground);
  QPainter(&shown).drawPixmap(0, 0, picture);
  keypicImages_.push_back(Thumbnail{picture, QIcon(shown)});
  return static_cast<std::int64_t>(keypicImages_.size()) - 1;
}

const QPixmap* KeypicView::image(std::int64_t index) const {
  if (index < 0 || static_cast<std::uint64_t>(index) >= keypicImages_.size()) return nullptr;
  return &keypicImages_[static_cast<std::size_t>(index)].picture;
}

std::int32_t KeypicView::insertKeypic(const std::string& name, std::int64_t imageIndex) {
  // A keypic has one row: one that arrives again (its store changed under
  // the view as well as by the program) takes the new image.
  const int existing = rowNamed(name);
  QListWidgetItem* item = existing >= 0 ? this->item(existing) : new QListWidgetItem(QString::fromStdString(name));
  // An index never handed out leaves the row's icon as it was, yet the index is still stored on
  // the row.
  if (image(imageIndex)) item->setIcon(keypicImages_[static_cast<std::size_t>(imageIndex)].shown);
  item->setData(ImageIndexRole, QVariant::fromValue<qlonglong>(imageIndex));
  if (existing >= 0) return existing;
  item->setData(NameBytesRole, name_bytes_value(name));
  // New rows go to row 0, so the latest keypic is listed first.
  insertItem(0, item);
  return 0;
}

void KeypicView::removeKeypic(const std::string& name) {
  if (const int row = rowNamed(name); row >= 0) delete takeItem(row);
}

int KeypicView::rowNamed(const std::string& name) const {
  for (int row = 0; row < count(); ++row)
    if (nameOf(row) == name) return row;
  return -1;
}

std::int64_t KeypicView::imageIndexOf(const QListWidgetItem& item) const {
  return item.data(ImageIndexRole).toLongLong();
}

std::optional<std::string> KeypicView::firstSelectedName() const {
  std::vector<std::string> selected = selectedNames();
  if (selected.empty()) return std::nullopt;
  return std::move(selected.front());
}

std::vector<std::string> KeypicView::selectedNames() const {
  std::vector<std::string> selected;
  for (int row = 0; row < count(); ++row)
    if (item(row)->isSelected()) selected.push_back(nameOf(row));
  return selected;
}

std::vector<std::string> KeypicView::names() const {
  std::vector<std::string> all;
  for (int row = 0; row < count(); ++row) all.push_back(nameOf(row));
  return all;
}

// Reads the name back from the bytes stored under NameBytesRole, not from the item's display text.
std::string KeypicView::nameOf(int row) const { return name_bytes_of(item(row)->data(NameBytesRole)); }

}  // namespace morva
