#pragma once

// The main window's menu bar: every command of the program in one place,
// with its shortcut and mnemonic, for those who look for commands there or
// work from the keyboard. The view, sort and Expert choices are built from
// the present state each time their menu opens, as the context menus are,
// and carried out as the file view's empty-area commands.

class QMenuBar;

namespace morva {

class VeltDlg;

QMenuBar* main_menu_bar(VeltDlg& window);

}  // namespace morva
