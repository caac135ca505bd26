#pragma once

#include <QPlainTextEdit>
#include <QTimer>
#include <string>

namespace morva {

// The log pane: read-only and append-only; it keeps every line of the run.
class LogPane : public QPlainTextEdit {
 public:
  explicit LogPane(QWidget* parent);

  // Appends the text (UTF-8, normally one line with its line feed) at the
  // end, whatever the user has selected, and scrolls to the bottom within
  // a few hundredths of a second.
  void appendLine(const std::string& text);

 private:
  // Scrolling once per burst of lines repaints the pane once, not for
  // every line.
  QTimer scrollToEnd_;
};

}  // namespace morva
