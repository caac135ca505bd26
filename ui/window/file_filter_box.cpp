/*
 * Builds the hidden filter box in the pane's title row and wires it up. Each text change sets the
 * file view's name filter. Escape clears it, hides it and refocuses the current view, and Return
 * or Enter selects the first row shown. open_file_filter_box later reveals the box.
 */
#include "ui/window/file_filter_box.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QLineEdit>
#include <QShortcut>

#include "ui/views/file_view.h"
#include "ui/window/window_panes.h"

namespace morva {

QLineEdit* add_file_filter_box(TitledPane& pane, FileView& files) {
  auto* box = new QLineEdit(&pane);
  box->setObjectName("fileFilterBox");
  box->setPlaceholderText("Filter by name");
  box->setClearButtonEnabled(true);
  box->hide();
  pane.titleRow().addWidget(box);
  QObject::connect(box, &QLineEdit::textChanged, &files, [&files](const QString& text) { files.setNameFilter(text); });
  // Qt::WidgetShortcut makes the keys act only while the box itself has the focus, so Escape and
  // Enter keep their meaning elsewhere in the window.
  auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), box, nullptr, nullptr, Qt::WidgetShortcut);
  QObject::connect(close, &QShortcut::activated, box, [box, &files] {
    // Clearing first also empties the filter through textChanged, so every row shows again.
    box->clear();
    box->hide();
    files.currentView()->setFocus();
  });
  // Enter goes to the rows that are left, the first of them selected, so
  // that a second Enter opens it.
  for (const Qt::Key enter : {Qt::Key_Return, Qt::Key_Enter}) {
    auto* take = new QShortcut(QKeySequence(enter), box, nullptr, nullptr, Qt::WidgetShortcut);
    QObject::connect(take, &QShortcut::activated, box, [&files] {
      files.selectFirstShownRow();
      files.currentView()->setFocus();
    });
  }
  return box;
}

void open_file_filter_box(QLineEdit& box) {
  box.show();
  box.setFocus();
  // With the old text selected, the first key typed replaces it.
  box.selectAll();
}

}  // namespace morva
