#include "ui/menus/context_menus.h"

#include <QAction>
#include <QActionGroup>
#include <array>
#include <span>

#include "engine/key_engine.h"
#include "services/fitting_settings.h"

namespace morva {

namespace {

QAction* add_item(QMenu& menu, const char* text, int command) {
  QAction* action = menu.addAction(text);
  action->setData(command);
  return action;
}

void add_check_item(QMenu& menu, const char* text, int command, bool checked) {
  QAction* action = add_item(menu, text, command);
  action->setCheckable(true);
  action->setChecked(checked);
}

// Radio items, one choice of several values, numbered on from the first
// command; the one at the checked offset is chosen, none when the offset
// lies outside the run.
void add_choice_run(QMenu& menu, std::span<const char* const> texts, int firstCommand, std::int32_t checked) {
  auto* choices = new QActionGroup(&menu);
  choices->setExclusive(true);
  std::int32_t offset = 0;
  for (const char* text : texts) {
    QAction* action = add_item(menu, text, firstCommand + offset);
    action->setCheckable(true);
    action->setChecked(offset == checked);
    action->setActionGroup(choices);
    ++offset;
  }
}

// The offset of the "Keys To Harvest" item for a pool size: one of the four
// counts, or "ALL available" for any other size.
std::int32_t key_count_offset(std::int32_t keyPoolSize) {
  for (std::int32_t offset = 0; offset < 4; ++offset)
    if (keyPoolSize == 1024 * (offset + 1)) return offset;
  return 4;
}

}  // namespace

std::unique_ptr<QMenu> keypic_area_menu(QWidget* owner, std::size_t clipboardEntries, bool anyKeypics) {
  using namespace keypic_area;
  auto menu = std::make_unique<QMenu>(owner);
  if (clipboardEntries > 0) {
    add_item(*menu, "Paste from Clipboard", PasteFromClipboard);
    menu->addSeparator();
    add_item(*menu, "Clear Clipboard", ClearClipboard);
    menu->addSeparator();
  }
  // Without keypics there is nothing to show.
  add_item(*menu, "Properties", Properties)->setEnabled(anyKeypics);
  return menu;
}

std::unique_ptr<QMenu> keypic_row_menu(QWidget* owner, std::size_t selectedKeypics) {
  using namespace keypic_row;
  auto menu = std::make_unique<QMenu>(owner);
  if (selectedKeypics == 1) {
    menu->setDefaultAction(add_item(*menu, "PIN...", Pin));
    add_item(*menu, "Entropy Explorer...", EntropyExplorer);
  }
  add_item(*menu, "Add to Clipboard", AddToClipboard);
  menu->addSeparator();
  add_item(*menu, "Delete", Delete);
  menu->addSeparator();
  add_item(*menu, "Properties", Properties);
  return menu;
}

void add_view_choices(QMenu& menu, const FileAreaState& state) {
  using namespace file_area;
  add_choice_run(*menu.addMenu("View"), std::array{"Icon", "List", "Details"}, ViewIcon, state.viewMode);
  QMenu* sort = menu.addMenu("Sort by");
  add_choice_run(*sort, std::array{"Name", "Date modified", "Type", "Size"}, SortByName, state.sortColumn);
  sort->addSeparator();
  add_choice_run(*sort, std::array{"Ascending", "Descending"}, Ascending, state.sortDescending ? 1 : 0);
}

void add_expert_choices(QMenu& expert, const FileAreaState& state) {
  using namespace file_area;
  add_choice_run(*expert.addMenu("Encryption"), CipherNames, FirstEncryption, state.encryption);
  add_choice_run(*expert.addMenu("Harvest Mode"), KeyEngine::kHarvestModeNames, FirstHarvestMode, state.harvestMode);
  add_choice_run(*expert.addMenu("Keys To Harvest"), std::array{"1024", "2048", "3072", "4096", "ALL available"},
                 FirstKeyCount, key_count_offset(state.keyPoolSize));
  add_check_item(expert, "Verbose Logging", VerboseLogging, state.verboseLogging);
}

std::unique_ptr<QMenu> file_area_menu(QWidget* owner, const FileAreaState& state) {
  using namespace file_area;
  auto menu = std::make_unique<QMenu>(owner);
  add_view_choices(*menu, state);
  add_item(*menu, "Refresh", Refresh);
  add_expert_choices(*menu->addMenu("Expert"), state);

  menu->addSeparator();
  if (state.belowHome) add_item(*menu, "Leave Folder", LeaveFolder);
  add_item(*menu, "New Folder", NewFolder);
  // Copying in as stored without a drag, for desktops that cannot drag with
  // the right button or Shift.
  add_item(*menu, "Import stored files\u2026", ImportStoredFiles);
  menu->addSeparator();
  // Without rows there is nothing to show.
  add_item(*menu, "Properties", Properties)->setEnabled(state.anyRows);
  return menu;
}

std::unique_ptr<QMenu> file_row_menu(QWidget* owner, std::size_t selectedRows) {
  using namespace file_row;
  auto menu = std::make_unique<QMenu>(owner);
  if (selectedRows == 1) {
    menu->setDefaultAction(add_item(*menu, "Open", Open));
    menu->addSeparator();
  }
  add_item(*menu, "Delete", Delete);
  menu->addSeparator();
  add_item(*menu, "Properties", Properties);
  return menu;
}

int menu_command(const QAction* chosen) { return chosen ? chosen->data().toInt() : 0; }

}  // namespace morva
