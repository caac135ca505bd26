#pragma once

// The rows of the file view, made for folders of many thousands of entries:
// rows arrive in batches with their texts and sort keys ready, a sort
// compares keys instead of texts, and a row is found by its name without
// reading every row.

#include <QAbstractTableModel>
#include <QIcon>
#include <QPersistentModelIndex>
#include <QString>
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/views/file_row.h"
#include "ui/views/file_view_order.h"

namespace morva {

// One row ready for the model: made from a FileRow on any thread; the icon
// is added on the window's thread.
struct FileViewEntry {
  FileRow row;
  std::array<QString, FileViewColumnCount> texts;
  FileSortKeys keys;
  QIcon icon;
};

FileViewEntry file_view_entry(FileRow row);

class FileViewModel : public QAbstractTableModel {
 public:
  explicit FileViewModel(QObject* parent);
  ~FileViewModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // Rows that compare equal keep their order; persistent indexes, and so
  // the selection, follow their rows.
  void sort(int column, Qt::SortOrder order) override;

  // Inserts the entries at the top as one insertion, in the order that
  // inserting each at the top in turn gives: the last entry first. An
  // entry whose name has a row already (not an editable one) updates that
  // row in its place instead: a folder holds one entry of each name.
  void insertAtTop(std::vector<FileViewEntry> entries, bool editable = false);
  // Removes the first row of that name, if any.
  void removeNamed(const std::string& name);
  // Removes the first row of each name, in one pass over the rows.
  void removeNamed(const std::vector<std::string>& names);
  void removeAt(int row);
  void clear();

  const std::string& nameAt(int row) const;
  // Opens the name of one listed row to editing, or none with an invalid
  // index: a rename on purpose, never by a click.
  void setRenamingRow(const QModelIndex& index) { renaming_ = index; }

 private:
  struct Row {
    FileViewEntry entry;
    bool editable = false;
  };

  // The first row of that name that is not editable, or nullptr.
  Row* listedRowNamed(const std::string& name);
  // Updates the rows of the entries that have one; returns the others.
  std::vector<FileViewEntry> updateNamedRows(std::vector<FileViewEntry> entries);
  void removeRun(int first, int last);

  std::vector<std::unique_ptr<Row>> rows_;
  // How many rows are editable (a "New folder" row at most): the views ask
  // every row for its flags, which then need not look at the row itself.
  std::size_t editableRows_ = 0;
  // The rows of each name, by the name bytes each row holds.
  std::unordered_multimap<std::string_view, Row*> rowsNamed_;
  QPersistentModelIndex renaming_;
};

}  // namespace morva
