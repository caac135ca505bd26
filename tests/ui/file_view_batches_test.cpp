/*
 * Checks that a FileView fed batches of FileViewEntry ends in the same state as one fed a row at a
 * time. In both, new rows go to the top, so the last row listed shows first, and cell contents,
 * flags and selection must match. Both views are then sorted on every column both ways and
 * compared with a stable sort using compare_file_view_texts, each sort starting from the order the
 * previous one left, so ties show. Further tests cover a name arriving again, which updates its
 * row in place, the editable row of a folder being named, and removing several names at once.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "ui/files/name_bytes.h"
#include "ui/views/file_view.h"
#include "ui/views/file_view_model.h"
#include "ui/views/file_view_order.h"
#include "ui_fixture.h"

namespace morva::test {
namespace {

using Names = std::vector<std::string>;

// Rows whose names, types, dates and sizes repeat and collate apart from
// their bytes, so that both the order and the ties of a sort show.
std::vector<FileRow> listed_rows() {
  // Some names alike far into their sort keys.
  const char* names[] = {"b.txt",
                         "A.txt",
                         "a.txt",
                         "\xc3\xa9t\xc3\xa9",
                         "ete",
                         "file10",
                         "file9",
                         "Z",
                         "_x",
                         "\xff",
                         "IMG_20230615_000123 holiday.jpg",
                         "IMG_20230615_000123 Holiday.jpg"};
  // The four dates, three types and five sizes cycle at different lengths, so rows tied in one
  // column differ in others; the empty texts and the repeated "999" give blanks and ties.
  const char* dates[] = {"06/15/23 03:04:05 PM", "06/15/23 12:30:00 PM", "12/31/99 07:00:00 AM", ""};
  const char* types[] = {"plain text document", "File folder", "JPEG image"};
  const char* sizes[] = {"1,000", "999", "", "4,096", "999"};
  std::vector<FileRow> rows;
  for (int index = 0; index < 40; ++index) {
    FileRow row;
    // From row 12 on, a suffix " 1", " 2" or " 3" makes every name unique, so row 13 is "A.txt 1";
    // the tests find rows by name.
    row.name = std::string(names[index % 12]) + (index < 12 ? "" : " " + std::to_string(index / 12));
    row.date = dates[index % 4];
    row.type = types[index % 3];
    row.size = sizes[index % 5];
    rows.push_back(row);
  }
  return rows;
}

// Entries for the half-open range from first up to last.
std::vector<FileViewEntry> entries_of(const std::vector<FileRow>& rows, std::size_t first, std::size_t last) {
  std::vector<FileViewEntry> entries;
  for (std::size_t index = first; index < last; ++index) entries.push_back(file_view_entry(rows[index]));
  return entries;
}

void select_rows(FileView& view, const std::vector<int>& rows) {
  QItemSelectionModel& selection = *view.currentView()->selectionModel();
  for (const int row : rows)
    selection.select(view.model().index(row, NameColumn), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

std::set<std::string> selected(const FileView& view) {
  const Names names = view.selectedNames();
  return {names.begin(), names.end()};
}

std::vector<std::vector<QVariant>> cells(const FileView& view) {
  std::vector<std::vector<QVariant>> all;
  for (int row = 0; row < view.model().rowCount(); ++row) {
    for (int column = 0; column < FileViewColumnCount; ++column) {
      const QModelIndex index = view.model().index(row, column);
      // Per cell: display text, alignment, the name-bytes role and the flags, so the batched view
      // must match in more than its text.
      all.push_back({index.data(), index.data(Qt::TextAlignmentRole), index.data(NameBytesRole),
                     QVariant(index.flags().toInt())});
    }
  }
  return all;
}

// The texts' order as the column's comparison gives it, ties kept.
Names sorted_names(std::vector<FileRow> rows, std::int32_t column, bool descending) {
  const auto text = [column](const FileRow& row) -> const std::string& {
    return column == DateColumn   ? row.date
           : column == TypeColumn ? row.type
           : column == SizeColumn ? row.size
                                  : row.name;
  };
  // The stable sort keeps ties in their input order in both directions; descending only flips the
  // test on the comparison's sign, so tied rows are not reversed.
  std::stable_sort(rows.begin(), rows.end(), [&](const FileRow& a, const FileRow& b) {
    const int order = compare_file_view_texts(column, text(a), text(b), text_locale());
    return descending ? order > 0 : order < 0;
  });
  Names names;
  for (const FileRow& row : rows) names.push_back(row.name);
  return names;
}

class FileViewBatches : public ::testing::Test {
 protected:
  TestApplication application_;
};

TEST_F(FileViewBatches, RowsInBatchesEndAsRowsInsertedOneByOne) {
  const std::vector<FileRow> rows = listed_rows();
  const QIcon icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
  // Each row inserted at the top in turn: the last one listed comes first.
  FileView oneByOne(nullptr);
  FileView batched(nullptr);
  for (std::size_t index = 0; index < 15; ++index) oneByOne.insertRow(rows[index], icon);
  batched.insertRows(entries_of(rows, 0, 15));
  // A selection made while rows still arrive stays on its rows.
  for (FileView* view : {&oneByOne, &batched}) select_rows(*view, {0, 3, 14});
  for (std::size_t index = 15; index < rows.size(); ++index) oneByOne.insertRow(rows[index], icon);
  // The remaining rows arrive in batches of 1, 14 and 10.
  batched.insertRows(entries_of(rows, 15, 16));
  batched.insertRows(entries_of(rows, 16, 30));
  batched.insertRows(entries_of(rows, 30, rows.size()));

  Names listedLastFirst;
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) listedLastFirst.push_back(row->name);
  // The view shows the first 15 rows last first, so view rows 0, 3 and 14 held rows[14], rows[11]
  // and rows[0].
  const std::set<std::string> selectedRows{rows[14].name, rows[11].name, rows[0].name};
  for (const FileView* view : {&oneByOne, &batched}) {
    EXPECT_EQ(view->names(), listedLastFirst);
    EXPECT_EQ(selected(*view), selectedRows);
  }
  // rows[index] sits at view row 39 minus index, so rows[0] is at the bottom.
  for (std::size_t index = 0; index < rows.size(); ++index)
    EXPECT_EQ(batched.model().index(static_cast<int>(rows.size() - 1 - index), SizeColumn).data().toString(),
              QString::fromStdString(rows[index].size));
  EXPECT_EQ(cells(batched), cells(oneByOne));

  // Every sort orders the rows as the comparison of their texts, ties in
  // the order the rows had, and the selection follows its rows.
  std::vector<FileRow> shown(rows.rbegin(), rows.rend());
  // shown follows the views' current order, so each expected sort starts from where the last one
  // left the rows, as the views do.
  for (std::int32_t column = 0; column < FileViewColumnCount; ++column) {
    for (const bool descending : {false, true}) {
      const Names expected = sorted_names(shown, column, descending);
      for (FileView* view : {&oneByOne, &batched}) {
        view->sortRows(column, descending);
        EXPECT_EQ(view->names(), expected) << "column " << column << (descending ? " descending" : " ascending");
        EXPECT_EQ(selected(*view), selectedRows);
      }
      // Names are unique, so looking each one up rebuilds the rows in the expected order.
      std::vector<FileRow> reordered;
      for (const std::string& name : expected)
        reordered.push_back(
            *std::find_if(shown.begin(), shown.end(), [&](const FileRow& row) { return row.name == name; }));
      shown = reordered;
    }
  }
}

std::vector<FileViewEntry> entries_named(const Names& names, const std::string& size = "1") {
  std::vector<FileRow> rows;
  // Only name and size are filled; the other texts stay empty.
  for (const std::string& name : names) rows.push_back(FileRow{name, {}, {}, size, false, {}, {}});
  return entries_of(rows, 0, rows.size());
}

TEST_F(FileViewBatches, ANameArrivingAgainUpdatesItsRowInPlace) {
  FileView view(nullptr);
  // The batch x, y, z shows as z, y, x, so row 1 selects y.
  view.insertRows(entries_named({"x", "y", "z"}));
  select_rows(view, {1});
  // y and x are already listed, so they keep their places and take size 2; only new goes to the
  // top.
  view.insertRows(entries_named({"y", "new", "x"}, "2"));
  EXPECT_EQ(view.names(), (Names{"new", "z", "y", "x"}));
  EXPECT_EQ(view.model().index(2, SizeColumn).data().toString(), "2");
  EXPECT_EQ(view.model().index(1, SizeColumn).data().toString(), "1");
  EXPECT_EQ(selected(view), (std::set<std::string>{"y"}));

  // The row of a new folder being named is no listed entry: a folder of
  // that name arriving meanwhile gets a row of its own.
  FileViewModel model(nullptr);
  // Inserted with true, this row is the editable one of a folder being named.
  model.insertAtTop(entries_named({"New folder"}), true);
  model.insertAtTop(entries_named({"New folder"}));
  // The size-2 arrival updates the listed row at the top, not the editable row below it.
  model.insertAtTop(entries_named({"New folder"}, "2"));
  ASSERT_EQ(model.rowCount(), 2);
  EXPECT_TRUE(model.index(1, NameColumn).flags() & Qt::ItemIsEditable);
  EXPECT_EQ(model.index(0, SizeColumn).data().toString(), "2");
  // Removing by name takes the listed row only; the row being named stays.
  model.removeNamed("New folder");
  ASSERT_EQ(model.rowCount(), 1);
  EXPECT_TRUE(model.index(0, NameColumn).flags() & Qt::ItemIsEditable);
}

TEST_F(FileViewBatches, RemovingNamesAtOnceTakesTheirRowsAndKeepsTheOthersSelected) {
  FileView view(nullptr);
  view.insertRows(entries_named({"j", "i", "h", "g", "f", "e", "d", "c", "b", "a"}));
  // The view shows a to j, so rows 0, 2, 3, 6 and 9 select a, c, d, g and j.
  select_rows(view, {0, 2, 3, 6, 9});
  // Unknown names such as "missing" are skipped; of the selection only c and g remain.
  view.removeRows({"b", "d", "e", "missing", "j", "a"});
  EXPECT_EQ(view.names(), (Names{"c", "f", "g", "h", "i"}));
  EXPECT_EQ(selected(view), (std::set<std::string>{"c", "g"}));
  view.removeRow("c");
  // Removing an absent name changes nothing.
  view.removeRow("missing");
  EXPECT_EQ(view.names(), (Names{"f", "g", "h", "i"}));
}

}  // namespace
}  // namespace morva::test
