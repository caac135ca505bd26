#pragma once

// The file view: one row per file and folder of the folder shown, with name,
// date modified, type and size, seen as large icons, as a list or as
// details. Rows are identified by their names' bytes (see name_bytes.h).

#include <QIcon>
#include <QPersistentModelIndex>
#include <QStackedWidget>
#include <QString>
#include <QTimer>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/views/file_row.h"
#include "ui/views/widest_name.h"

class QAbstractItemView;
class QListView;
class QTreeView;

namespace morva {

class FileViewModel;
struct FileViewEntry;

class FileView : public QStackedWidget {
  Q_OBJECT

 public:
  enum Mode : std::int32_t { IconMode, ListMode, DetailsMode };

  explicit FileView(QWidget* parent);

  void setMode(std::int32_t mode);
  std::int32_t mode() const { return mode_; }

  // Inserts the row at the top, out of sort order; returns its index. The
  // view shows it within a few hundredths of a second, repainting once for
  // a burst of rows.
  std::int32_t insertRow(const FileRow& row, const QIcon& icon);
  // Inserts the rows at the top as insertRow would one after another: the
  // last entry's row comes first.
  void insertRows(std::vector<FileViewEntry> entries);
  // Removes the first row of that name, if any.
  void removeRow(const std::string& name);
  // Removes the first row of each name, at once.
  void removeRows(const std::vector<std::string>& names);
  // Sorts every row by the column's comparison; rows that compare equal
  // keep their order.
  void sortRows(std::int32_t column, bool descending);
  void clearRows();
  // Suspends (false) and resumes (true) repainting; rows inserted while it
  // is suspended do not resume it.
  void setRedraw(bool on);

  // The name of the selected row that comes first in row order.
  std::optional<std::string> firstSelectedName() const;
  // The names of the selected rows, in row order.
  std::vector<std::string> selectedNames() const;
  // The names of all rows, in row order.
  std::vector<std::string> names() const;

  // Inserts a "New folder" row at the top and opens its name for editing;
  // newFolderNamed follows when the user confirms a name. The row goes
  // when the editing ends, confirmed or cancelled.
  void startNewFolderNaming(const QIcon& folderIcon);
  bool namingNewFolder() const { return newFolderItem_.isValid(); }
  // Opens the name of the row for editing once the events waiting are
  // handled; renameConfirmed follows when the
  // user confirms another name. The row keeps its name until the window
  // renames the entry.
  void startRenaming(const std::string& name);

  // Shows only the rows whose names hold the text, in any case; an empty
  // text shows all. Hidden rows are no longer selected.
  void setNameFilter(const QString& text);
  const QString& nameFilter() const { return nameFilter_; }
  // Whether the row is shown under the filter.
  bool rowShown(int row) const;
  // Makes the first row shown, or the row of that name, the current and
  // only selected one.
  void selectFirstShownRow();
  void selectRow(const std::string& name);

  const FileViewModel& model() const { return *model_; }
  QAbstractItemView* currentView() const;
  // Both forms of the view, the list (icons or list) and the details.
  std::array<QAbstractItemView*, 2> itemViews() const;

 signals:
  // A row was double-clicked.
  void openRequested();
  // A column heading of the details view was clicked.
  void columnClicked(std::int32_t column);
  void newFolderNamed(const QString& name);
  void renameConfirmed(const std::string& name, const QString& newName);

 private:
  // Ends the editing of a new folder's name or of a rename.
  void endNaming();
  void applyNameFilter();
  // Turns repainting of both forms of the view off or on.
  void paintViews(bool on);
  void noteNameWidths(const std::vector<FileViewEntry>& entries);
  // Lets the views show new rows once per pause.
  void pauseRepainting();

  FileViewModel* model_;
  QListView* listView_;
  QTreeView* detailsView_;
  std::int32_t mode_ = IconMode;
  // The "New folder" row while its name is edited; it follows the row as
  // other rows come and go, and becomes invalid when the row is removed.
  QPersistentModelIndex newFolderItem_;
  // The row being renamed, with its name as it was.
  QPersistentModelIndex renamingItem_;
  std::string renamingName_;
  std::optional<QString> confirmedName_;
  QString nameFilter_;
  WidestName widestName_;
  // Repainting as setRedraw last asked.
  bool redraw_ = true;
  // Running while repainting waits for more rows to arrive.
  QTimer repaintPause_;
};

}  // namespace morva
