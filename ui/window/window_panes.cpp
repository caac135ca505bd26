/*
 * Builds the titled panes of the main window. Each TitledPane puts a title row above its pane and
 * makes the title label the pane's buddy, so the mnemonic in the title moves the focus there. Each
 * pane also follows the application's focus changes and draws its title bold while the focused
 * widget is the pane or lies inside it.
 */
#include "ui/window/window_panes.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QTreeWidget>

#include "ui/views/empty_view_hint.h"
#include "ui/views/file_view.h"
#include "ui/views/keypic_view.h"

namespace morva {

TitledPane::TitledPane(const QString& text, QWidget& pane, QWidget* parent)
    : QWidget(parent), title_(new QLabel(text, this)), titleRow_(new QHBoxLayout) {
  title_->setBuddy(&pane);
  titleRow_->addWidget(title_);
  titleRow_->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addLayout(titleRow_);
  layout->addWidget(&pane, 1);
  connect(qApp, &QApplication::focusChanged, this, [this, &pane](QWidget*, QWidget* now) {
    QFont font = title_->font();
    // now is null when no widget has the focus, and that clears the bold.
    font.setBold(now && (now == &pane || pane.isAncestorOf(now)));
    title_->setFont(font);
  });
}

WindowPanes title_panes(QWidget* window, QTreeWidget& tree, KeypicView& keypics, FileView& files, QWidget& log) {
  show_hint_when_empty(keypics,
                       "Drop a photo here, or use Add keypic\u2026 (Ctrl+K).\n"
                       "Then double-click the keypic to bind it with a PIN.");
  // The file view may hold several item views, and each of them gets the hint.
  for (QAbstractItemView* view : files.itemViews())
    show_hint_when_empty(*view,
                         "Once a keypic is bound, drop files here to encrypt them,\n"
                         "or use Encrypt files\u2026 (Ctrl+E).");
  return WindowPanes{new TitledPane("Fol&ders", tree, window), new TitledPane("&Keypic view", keypics, window),
                     new TitledPane("F&iles", files, window), new TitledPane("Lo&g", log, window)};
}

}  // namespace morva
