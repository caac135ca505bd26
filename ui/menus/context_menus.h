#pragma once

// The context menus of the keypic view and the file view, built fresh for
// each request from the state of that moment. Each item carries its
// command number; the number of the chosen item tells the window what to
// do (see VeltDlg::OnMenuCommand).

#include <QMenu>
#include <cstddef>
#include <cstdint>
#include <memory>

class QAction;
class QWidget;

namespace morva {

// Where a menu was asked for: a view's empty area or one of its rows.
enum class MenuPlace { KeypicArea, KeypicRow, FileArea, FileRow };

namespace keypic_area {
enum Command : int { PasteFromClipboard = 1, ClearClipboard = 2, Properties = 3 };
}

namespace keypic_row {
enum Command : int { Pin = 1, EntropyExplorer = 2, AddToClipboard = 3, Delete = 4, Properties = 5 };
}

namespace file_area {
// The settings items come in runs: the view modes, the sort columns, the
// ciphers, the harvest modes and the key counts each from their first
// number on.
enum Command : int {
  ViewIcon = 1,
  SortByName = 4,
  Ascending = 8,
  Descending = 9,
  Refresh = 10,
  FirstEncryption = 13,
  FirstHarvestMode = 17,
  FirstKeyCount = 23,
  AllKeys = 27,
  VerboseLogging = 28,
  LeaveFolder = 29,
  NewFolder = 30,
  Properties = 31,
  ImportStoredFiles = 32,
};
}  // namespace file_area

namespace file_row {
enum Command : int { Open = 1, Delete = 2, Properties = 3 };
}

// What the file view's empty-area menu shows checked, and whether it
// offers to leave the folder.
struct FileAreaState {
  std::int32_t viewMode = 0;
  std::int32_t sortColumn = 0;
  bool sortDescending = false;
  std::int32_t encryption = 0;
  std::int32_t harvestMode = 0;
  std::int32_t keyPoolSize = 1024;
  bool verboseLogging = true;
  bool belowHome = false;
  bool anyRows = false;
};

// "Paste from Clipboard" and "Clear Clipboard", each followed by a
// separator, while the keypic clipboard holds a keypic; "Properties",
// disabled while the view shows no keypic.
std::unique_ptr<QMenu> keypic_area_menu(QWidget* owner, std::size_t clipboardEntries, bool anyKeypics);
// "PIN..." (the default) and "Entropy Explorer..." for exactly one selected
// keypic; "Add to Clipboard", "Delete" and "Properties" always.
std::unique_ptr<QMenu> keypic_row_menu(QWidget* owner, std::size_t selectedKeypics);
// "View", "Sort by", "Refresh", "Expert", "Leave Folder" below the home
// folder, "New Folder", "Import stored files..." and "Properties", with the
// state's choices marked: each run of values (view, sort column, direction,
// cipher, harvest mode, keys) as radio items, "Verbose Logging" as a check
// item. "Properties" is disabled while the view has no rows.
std::unique_ptr<QMenu> file_area_menu(QWidget* owner, const FileAreaState& state);
// "Open" (the default) for exactly one selected row; "Delete" and
// "Properties" always.
std::unique_ptr<QMenu> file_row_menu(QWidget* owner, std::size_t selectedRows);

// The sub-menus "View" and "Sort by" of the file view's empty-area menu,
// with the state's choices marked, for the window's menu bar too.
void add_view_choices(QMenu& menu, const FileAreaState& state);
// The items of the "Expert" sub-menu, with the state's choices marked.
void add_expert_choices(QMenu& expert, const FileAreaState& state);

// The command number of a chosen item; 0 for a dismissed menu.
int menu_command(const QAction* chosen);

}  // namespace morva
