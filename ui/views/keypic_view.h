#pragma once

// The keypic view: the keypics of the folder shown, as 128 x 128 thumbnails
// labelled with their file names; rows are identified by the names' bytes
// (see name_bytes.h). Thumbnails are kept in an image list that only grows,
// so that an image index once handed out stays valid while the window lives.

#include <QIcon>
#include <QImage>
#include <QListWidget>
#include <QPixmap>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morva {

class KeypicView : public QListWidget {
 public:
  explicit KeypicView(QWidget* parent);

  // Appends the thumbnail (see keypic_thumbnail) to the image list;
  // returns its index.
  std::int64_t addImage(const QImage& thumbnail);
  // The thumbnail of an index, transparent where the picture is, or
  // nothing for an index never handed out.
  const QPixmap* image(std::int64_t index) const;
  std::size_t imageCount() const { return keypicImages_.size(); }

  // Inserts a row at the top and returns its index; a row of that name
  // already there takes the image instead.
  std::int32_t insertKeypic(const std::string& name, std::int64_t imageIndex);
  // Removes the first row of that name, if any.
  void removeKeypic(const std::string& name);
  // The row's image index.
  std::int64_t imageIndexOf(const QListWidgetItem& item) const;

  // The name of the selected row that comes first in row order.
  std::optional<std::string> firstSelectedName() const;
  // The names of the selected rows, in row order.
  std::vector<std::string> selectedNames() const;
  // The names of all rows, in row order.
  std::vector<std::string> names() const;

 private:
  std::string nameOf(int row) const;
  // The first row of that name, or -1.
  int rowNamed(const std::string& name) const;

  struct Thumbnail {
    QPixmap picture;
    // The picture over the view's background colour, as rows show it.
    QIcon shown;
  };
  std::vector<Thumbnail> keypicImages_;
};

}  // namespace morva
