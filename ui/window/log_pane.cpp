/*
 * Sets up the read-only log pane and appends text at its end through a cursor of its own. A
 * single-shot timer batches the scroll to the bottom for each burst of lines.
 */
#include "ui/window/log_pane.h"

#include <QScrollBar>
#include <QTextCursor>

namespace morva {

namespace {

constexpr int ScrollDelayMilliseconds = 30;

}  // namespace

LogPane::LogPane(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setUndoRedoEnabled(false);
  // Long lines scroll sideways; unwrapped lines also keep appending cheap.
  setLineWrapMode(QPlainTextEdit::NoWrap);
  scrollToEnd_.setSingleShot(true);
  scrollToEnd_.setInterval(ScrollDelayMilliseconds);
  connect(&scrollToEnd_, &QTimer::timeout, this, [this] {
    // Repainting was turned off when the burst began; it comes back here, once, together with the
    // scroll.
    setUpdatesEnabled(true);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  });
}

void LogPane::appendLine(const std::string& text) {
  // A separate cursor, not the view's, so the user's selection is neither used nor moved.
  QTextCursor end(document());
  end.movePosition(QTextCursor::End);
  end.insertText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  // The first line of a burst stops repaints and starts the 30 ms timer; later lines only insert
  // text, since a running timer is not restarted.
  if (!scrollToEnd_.isActive()) {
    setUpdatesEnabled(false);
    scrollToEnd_.start();
  }
}

}  // namespace morva
