/*
 * Builds a menu bar of five menus whose commands are QActions owned by the window and added to it.
 * File, Binding and Help hold fixed actions that call window methods directly. View and Expert
 * rebuild their choice items from window.fileAreaState() on each aboutToShow. Those choices reach
 * OnMenuCommand as file-area commands, using the number that add_item stored in each action's
 * data.
 */
#include "ui/menus/menu_bar.h"

#include <QAction>
#include <QKeySequence>
#include <QMenuBar>
#include <functional>

#include "ui/dialogs/about_dlg.h"
#include "ui/dialogs/first_steps_dlg.h"
#include "ui/menus/context_menus.h"
#include "ui/window/velt_dlg.h"

namespace morva {

namespace {

// An action of the window: its shortcut works while its menu is closed.
QAction* window_command(VeltDlg& window, const char* text, const QList<QKeySequence>& keys,
                        std::function<void()> command) {
  // Because the window owns the action, QMenu::clear during a rebuild only detaches it and does
  // not delete it.
  auto* action = new QAction(text, &window);
  action->setShortcuts(keys);
  QObject::connect(action, &QAction::triggered, &window, std::move(command));
  window.addAction(action);
  return action;
}

QAction* add_command(QMenu& menu, VeltDlg& window, const char* text, const QList<QKeySequence>& keys,
                     std::function<void()> command) {
  QAction* action = window_command(window, text, keys, std::move(command));
  menu.addAction(action);
  return action;
}

// Empties a menu that is built afresh, its sub-menus with it.
void clear_menu(QMenu& menu) {
  // QMenu::clear removes only actions, so sub-menus from addMenu, with the action groups parented
  // to them, are deleted here; without this, every rebuild would leave the old sub-menus behind.
  qDeleteAll(menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly));
  menu.clear();
}

// The choices of a menu that is built afresh as it opens: the file view's
// empty-area commands.
void carry_out_choices(QMenu& menu, VeltDlg& window) {
  // The three kept View commands have no data, so they reach here as well and pass 0 on top of
  // their own call.
  QObject::connect(&menu, &QMenu::triggered, &window,
                   [&window](QAction* action) { window.OnMenuCommand(MenuPlace::FileArea, menu_command(action)); });
}

void add_file_menu(QMenuBar& bar, VeltDlg& window) {
  QMenu& menu = *bar.addMenu("&File");
  add_command(menu, window, "Add &keypic\u2026", {Qt::CTRL | Qt::Key_K}, [&window] { window.AddKeypics(); });
  add_command(menu, window, "&Encrypt files\u2026", {Qt::CTRL | Qt::Key_E}, [&window] { window.EncryptFiles(); });
  add_command(menu, window, "&Import stored files\u2026", {Qt::CTRL | Qt::Key_I},
              [&window] { window.ImportStoredFiles(); });
  menu.addSeparator();
  add_command(menu, window, "New &folder", {Qt::CTRL | Qt::SHIFT | Qt::Key_N},
              [&window] { window.StartNewFolderNaming(); });
  add_command(menu, window, "&Rename", {Qt::Key_F2}, [&window] { window.RenameSelected(); });
  add_command(menu, window, "&Delete", {QKeySequence::Delete}, [&window] { window.DeleteSelected(); });
  add_command(menu, window, "P&roperties", {Qt::ALT | Qt::Key_Return}, [&window] { window.ShowSelectedProperties(); });
  menu.addSeparator();
  add_command(menu, window, "&Close", {Qt::CTRL | Qt::Key_Q}, [&window] { window.close(); });
}

void add_binding_menu(QMenuBar& bar, VeltDlg& window) {
  QMenu& menu = *bar.addMenu("&Binding");
  menu.setObjectName("bindingMenu");
  add_command(menu, window, "&Bind\u2026", {Qt::CTRL | Qt::Key_B}, [&window] { window.BindKeypic(); });
  add_command(menu, window, "&End binding", {}, [&window] { window.EndBinding(); });
  // This action belongs to the window and is not made by window_command, so no shortcut or
  // connection is set here.
  menu.addAction(window.endAllBindingsAction);
  menu.addSeparator();
  add_command(menu, window, "Entropy E&xplorer\u2026", {}, [&window] { window.ExploreKeypic(); });
}

void add_view_menu(QMenuBar& bar, VeltDlg& window) {
  QMenu& menu = *bar.addMenu("&View");
  // Kept while the choices above them are rebuilt.
  const QList<QAction*> commands{
      window_command(window, "&Filter by name\u2026", {QKeySequence::Find}, [&window] { window.ShowFileFilter(); }),
      window_command(window, "&Refresh", {Qt::Key_F5},
                     [&window] { window.OnMenuCommand(MenuPlace::FileArea, file_area::Refresh); }),
      window_command(window, "&Leave folder", {Qt::ALT | Qt::Key_Up, Qt::Key_Backspace},
                     [&window] { window.OnMenuCommand(MenuPlace::FileArea, file_area::LeaveFolder); }),
  };
  const auto rebuild = [&menu, &window, commands] {
    clear_menu(menu);
    add_view_choices(menu, window.fileAreaState());
    menu.addSeparator();
    menu.addActions(commands);
  };
  // Runs once now so the menu has content before its first aboutToShow.
  rebuild();
  QObject::connect(&menu, &QMenu::aboutToShow, &window, rebuild);
  carry_out_choices(menu, window);
}

void add_expert_menu(QMenuBar& bar, VeltDlg& window) {
  QMenu& menu = *bar.addMenu("E&xpert");
  // Expert items go straight into this menu, not into an "Expert" sub-menu as in the context menu.
  const auto rebuild = [&menu, &window] {
    clear_menu(menu);
    add_expert_choices(menu, window.fileAreaState());
  };
  rebuild();
  QObject::connect(&menu, &QMenu::aboutToShow, &window, rebuild);
  carry_out_choices(menu, window);
}

void add_help_menu(QMenuBar& bar, VeltDlg& window) {
  QMenu& menu = *bar.addMenu("&Help");
  // Each dialog is built on the stack and runs modally, so nothing outlives the command.
  add_command(menu, window, "&First steps", {QKeySequence::HelpContents}, [&window] { FirstStepsDlg(&window).exec(); });
  add_command(menu, window, "&About", {}, [&window] { CAboutDlg(&window).exec(); });
}

}  // namespace

// The order of these calls sets the left-to-right order of the menus.
QMenuBar* main_menu_bar(VeltDlg& window) {
  auto* bar = new QMenuBar(&window);
  add_file_menu(*bar, window);
  add_binding_menu(*bar, window);
  add_view_menu(*bar, window);
  add_expert_menu(*bar, window);
  add_help_menu(*bar, window);
  return bar;
}

}  // namespace morva
