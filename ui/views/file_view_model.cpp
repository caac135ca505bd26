/*
 * Holds the file view's rows and serves them to Qt's item views, each row an owned entry whose
 * texts and sort keys were made once, ahead of time. A multimap from name bytes to rows finds rows
 * by name without a scan: insertAtTop, updateNamedRows, removeRun and clear each keep it in step
 * with rows_, and keep editableRows_ equal to the count of editable rows. insertAtTop first turns
 * entries naming a listed row into updates, then inserts the rest. sort reorders the row pointers
 * and moves persistent indexes with them between the two layout signals.
 */
#include "ui/views/file_view_model.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "ui/files/name_bytes.h"

namespace morva {

namespace {

struct ColumnHeading {
  const char* text;
  Qt::Alignment alignment;
};

// The order must follow FileViewColumn (name, date, type, size); the size alignment is used for
// the size cells in data() as well.
constexpr std::array<ColumnHeading, FileViewColumnCount> Headings{{
    {"Name", Qt::AlignLeft | Qt::AlignVCenter},
    {"Date modified", Qt::AlignLeft | Qt::AlignVCenter},
    {"Type", Qt::AlignLeft | Qt::AlignVCenter},
    {"Size", Qt::AlignRight | Qt::AlignVCenter},
}};

}  // namespace

// The texts and keys read the row before it is moved into the entry; the icon stays empty here.
FileViewEntry file_view_entry(FileRow row) {
  FileViewEntry entry;
  entry.texts = {QString::fromStdString(row.name), QString::fromStdString(row.date), QString::fromStdString(row.type),
                 QString::fromStdString(row.size)};
  entry.keys = file_sort_keys(row, text_locale());
  entry.row = std::move(row);
  return entry;
}

FileViewModel::FileViewModel(QObject* parent) : QAbstractTableModel(parent) {}

FileViewModel::~FileViewModel() = default;

int FileViewModel::rowCount(const QModelIndex& parent) const {
  // Only the invisible root has children, so views never treat a row as a branch.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int FileViewModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : FileViewColumnCount; }

QVariant FileViewModel::data(const QModelIndex& index, int role) const {
  // checkIndex turns away indexes out of range or of another model, so the rows_ lookup below
  // stays in bounds.
  if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
  const FileViewEntry& entry = rows_[static_cast<std::size_t>(index.row())]->entry;
  switch (role) {
    case Qt::DisplayRole:
    // EditRole gives the shown text, so an editor opens on the current name.
    case Qt::EditRole: return entry.texts[static_cast<std::size_t>(index.column())];
    case Qt::DecorationRole: return index.column() == NameColumn ? QVariant(entry.icon) : QVariant();
    case Qt::TextAlignmentRole:
      return index.column() == SizeColumn ? QVariant(Headings[SizeColumn].alignment.toInt()) : QVariant();
    // The exact bytes of the name, so callers match rows without converting back from QString.
    case NameBytesRole: return index.column() == NameColumn ? name_bytes_value(entry.row.name) : QVariant();
    default: return {};
  }
}

QVariant FileViewModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= FileViewColumnCount) return {};
  if (role == Qt::DisplayRole) return QString(Headings[static_cast<std::size_t>(section)].text);
  if (role == Qt::TextAlignmentRole) return Headings[static_cast<std::size_t>(section)].alignment.toInt();
  return {};
}

Qt::ItemFlags FileViewModel::flags(const QModelIndex& index) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
  // Only the name column of an editable row or of the row set by setRenamingRow is editable; the
  // editableRows_ test skips the row lookup while no editable row exists.
  if (index.column() == NameColumn &&
      ((editableRows_ > 0 && rows_[static_cast<std::size_t>(index.row())]->editable) || renaming_ == index))
    flags |= Qt::ItemIsEditable;
  return flags;
}

void FileViewModel::sort(int column, Qt::SortOrder order) {
  // An unknown column returns before any layout signal, so views see no change.
  if (column < 0 || column >= FileViewColumnCount) return;
  emit layoutAboutToBeChanged({}, VerticalSortHint);
  // Rows are sorted by their prefixes, side by side in memory, and only
  // rows with equal prefixes look at their whole keys.
  struct Place {
    std::uint64_t prefix;
    std::size_t row;
  };
  std::vector<Place> sorted;
  sorted.reserve(rows_.size());
  for (std::size_t row = 0; row < rows_.size(); ++row)
    sorted.push_back(Place{sort_prefix(column, rows_[row]->entry.keys), row});
  const auto precedes = [&](const Place& a, const Place& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return compare_file_sort_keys(column, rows_[a.row]->entry.keys, rows_[b.row]->entry.keys) < 0;
  };
  // Descending swaps the arguments rather than negating the result, so rows that compare equal
  // still keep their order.
  if (order == Qt::AscendingOrder)
    std::stable_sort(sorted.begin(), sorted.end(), precedes);
  else
    std::stable_sort(sorted.begin(), sorted.end(), [&](const Place& a, const Place& b) { return precedes(b, a); });

  std::vector<std::unique_ptr<Row>> rows;
  rows.reserve(rows_.size());
  // Maps each old row to its new one: if sorted holds rows 2, 0, 1, newRowOf becomes {1, 2, 0}.
  std::vector<int> newRowOf(rows_.size());
  for (std::size_t place = 0; place < sorted.size(); ++place) {
    const std::size_t from = sorted[place].row;
    newRowOf[from] = static_cast<int>(place);
    rows.push_back(std::move(rows_[from]));
  }
  rows_ = std::move(rows);

  // Persistent indexes (the selection's among them) are moved after rows_ is reordered and before
  // layoutChanged, so each stays on its row.
  const QModelIndexList before = persistentIndexList();
  QModelIndexList after;
  after.reserve(before.size());
  for (const QModelIndex& index : before)
    after.append(this->index(newRowOf[static_cast<std::size_t>(index.row())], index.column()));
  changePersistentIndexList(before, after);
  emit layoutChanged({}, VerticalSortHint);
}

void FileViewModel::insertAtTop(std::vector<FileViewEntry> entries, bool editable) {
  // Editable entries skip the update step, so a "New folder" row always becomes a row of its own.
  if (!editable) entries = updateNamedRows(std::move(entries));
  if (entries.empty()) return;
  // The range covers only new entries; updated rows were signalled by dataChanged.
  beginInsertRows({}, 0, static_cast<int>(entries.size()) - 1);
  std::vector<std::unique_ptr<Row>> added;
  added.reserve(entries.size());
  // Reversed so that entries a, b, c become rows c, b, a above the old rows.
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    added.push_back(std::make_unique<Row>(Row{std::move(*entry), editable}));
    // The key views the name inside the heap-held Row, which stays put when rows_ reallocates or
    // is sorted.
    rowsNamed_.emplace(added.back()->entry.row.name, added.back().get());
  }
  rows_.insert(rows_.begin(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
  if (editable) editableRows_ += added.size();
  endInsertRows();
}

FileViewModel::Row* FileViewModel::listedRowNamed(const std::string& name) {
  const auto [first, last] = rowsNamed_.equal_range(name);
  // Editable rows are skipped, so an arriving entry never overwrites the "New folder" row.
  const auto listed = std::find_if(first, last, [](const auto& named) { return !named.second->editable; });
  return listed == last ? nullptr : listed->second;
}

std::vector<FileViewEntry> FileViewModel::updateNamedRows(std::vector<FileViewEntry> entries) {
  // An entry that has a row already (it changed, or came twice: from the
  // program that made it and from watching the folder) updates that row.
  std::vector<FileViewEntry> newEntries;
  bool updated = false;
  for (FileViewEntry& entry : entries) {
    Row* row = listedRowNamed(entry.row.name);
    if (!row) {
      newEntries.push_back(std::move(entry));
      continue;
    }
    // The index holds a view of the row's name, which the update replaces.
    const auto [first, last] = rowsNamed_.equal_range(entry.row.name);
    rowsNamed_.erase(std::find_if(first, last, [&](const auto& named) { return named.second == row; }));
    row->entry = std::move(entry);
    // Re-added with a view of the new entry's name storage.
    rowsNamed_.emplace(row->entry.row.name, row);
    updated = true;
  }
  // Finding each updated row's place would read every row; the views
  // repaint only what they show anyway.
  if (updated) emit dataChanged(index(0, 0), index(rowCount() - 1, FileViewColumnCount - 1));
  return newEntries;
}

void FileViewModel::removeNamed(const std::string& name) { removeNamed(std::vector<std::string>{name}); }

void FileViewModel::removeNamed(const std::vector<std::string>& names) {
  // The first row of each name, found in one pass over the rows.
  std::unordered_map<std::string_view, std::size_t> pending;
  for (const std::string& name : names)
    if (rowsNamed_.contains(name)) ++pending[name];
  if (pending.empty()) return;
  std::vector<int> doomed;
  // The scan stops once doomed holds as many rows as names were given.
  for (std::size_t row = 0; row < rows_.size() && doomed.size() < names.size(); ++row) {
    const auto name = pending.find(rows_[row]->entry.row.name);
    // A count at zero means every requested row of that name is taken.
    if (name == pending.end() || name->second == 0) continue;
    --name->second;
    doomed.push_back(static_cast<int>(row));
  }
  // Runs of neighbouring rows go together, from the bottom up so that the
  // rows above keep their places.
  for (auto end = doomed.rbegin(); end != doomed.rend();) {
    auto first = end;
    while (std::next(first) != doomed.rend() && *std::next(first) == *first - 1) ++first;
    removeRun(*first, *end);
    end = std::next(first);
  }
}

void FileViewModel::removeRun(int first, int last) {
  beginRemoveRows({}, first, last);
  for (auto place = rows_.begin() + first; place != rows_.begin() + last + 1; ++place) {
    const auto [firstNamed, lastNamed] = rowsNamed_.equal_range((*place)->entry.row.name);
    // Erased by pointer, because other rows can share the name.
    rowsNamed_.erase(
        std::find_if(firstNamed, lastNamed, [&](const auto& named) { return named.second == place->get(); }));
    if ((*place)->editable) --editableRows_;
  }
  // The rows are destroyed only after their index entries are gone, since those entries view the
  // rows' names.
  rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
  endRemoveRows();
}

void FileViewModel::removeAt(int row) {
  // A row out of range changes nothing.
  if (row >= 0 && row < rowCount()) removeRun(row, row);
}

void FileViewModel::clear() {
  // A reset replaces per-row removal signals and drops every persistent index.
  beginResetModel();
  rowsNamed_.clear();
  rows_.clear();
  editableRows_ = 0;
  endResetModel();
}

// The row is not checked and must be in range.
const std::string& FileViewModel::nameAt(int row) const { return rows_[static_cast<std::size_t>(row)]->entry.row.name; }

}  // namespace morva
