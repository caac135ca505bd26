#pragma once

// The window's panes under their titles. A title's mnemonic takes the focus
// to its pane, and the title of the pane that has the focus is drawn bold,
// so that the keyboard's place is always in sight. Empty keypic and file
// views say what to do.

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QTreeWidget;

namespace morva {

class FileView;
class KeypicView;

// One pane with its title row above it.
class TitledPane : public QWidget {
 public:
  TitledPane(const QString& text, QWidget& pane, QWidget* parent);

  QLabel& title() const { return *title_; }
  // The title row, where a pane may put its own controls right of the title.
  QHBoxLayout& titleRow() const { return *titleRow_; }

 private:
  QLabel* title_;
  QHBoxLayout* titleRow_;
};

struct WindowPanes {
  TitledPane* tree;
  TitledPane* keypics;
  TitledPane* files;
  TitledPane* log;
};

// Titles the panes "Folders", "Keypic view", "Files" and "Log", and gives
// the empty views their hints.
WindowPanes title_panes(QWidget* window, QTreeWidget& tree, KeypicView& keypics, FileView& files, QWidget& log);

}  // namespace morva
