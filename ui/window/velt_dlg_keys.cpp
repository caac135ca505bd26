// The keys of a file manager in the main window. A view handles what it
// knows itself (arrows, Ctrl+A, typing a name to jump to it, Escape and
// Enter while a name is edited); Enter and Escape that it leaves reach the
// window, where they never close it. The other keys are the shortcuts of the
// menu bar (see menu_bar.h), also where a view would take them for a jump
// to a name, except in a text box that edits with them.

#include <QKeyEvent>

#include "ui/views/file_view.h"
#include "ui/views/keypic_view.h"
#include "ui/window/velt_dlg.h"

namespace morva {

void VeltDlg::keyPressEvent(QKeyEvent* event) {
  const QWidget* focus = focusWidget();
  const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // As a double-click does.
      if (plain && focus == keypicView_) OnNMDblclkKeypicView();
      if (plain && focus && fileView_->isAncestorOf(focus)) OnNMDblclkFileView();
      break;
    case Qt::Key_Escape:
      if (plain)
        (focus == keypicView_ ? static_cast<QAbstractItemView*>(keypicView_) : fileView_->currentView())
            ->clearSelection();
      break;
    default: QDialog::keyPressEvent(event);
  }
}

}  // namespace morva
