#pragma once

// A bar above the panes that tells the user, in plain words, what became of
// something they did and what they can do next. It never takes the focus
// nor waits for an answer; its close button hides it, and a newer message
// takes its place. Messages of one group that come in a burst, each within
// moments of the one before, are counted in one ("12 files could not be
// encrypted"), with Details listing each. Any part of the window may show a
// message here.

#include <QElapsedTimer>
#include <QFrame>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QDialog;
class QPlainTextEdit;

namespace morva {

enum class MessageLevel { Information, Warning, Error };

// A button beside the text; clicking it runs `run` and hides the bar.
struct MessageAction {
  QString text;
  std::function<void()> run;
};

class MessageBar : public QFrame {
 public:
  // How soon one message of a group must follow the one before to be counted in.
  static constexpr int BurstMilliseconds = 1500;

  explicit MessageBar(QWidget* parent);

  // Shows the message in place of the one shown.
  void showMessage(const QString& text, MessageLevel level, std::optional<MessageAction> action = std::nullopt);

  // One message of a group. While the bar shows the same group and its
  // last message came moments ago, it counts this one in: the text becomes
  // `many` with %1 the count, and Details lists the `detail` of each.
  // Otherwise the group starts with this message's `text` and action.
  void addToGroup(const QString& group, const QString& text, const QString& many, const QString& detail,
                  MessageLevel level, std::optional<MessageAction> action = std::nullopt);

  QString text() const;
  MessageLevel level() const { return level_; }
  // The details of the group shown, one a line; empty for a message alone.
  const QStringList& details() const { return details_; }
  QPushButton& actionButton() const { return *action_; }
  QPushButton& detailsButton() const { return *detailsButton_; }
  QPushButton& closeButton() const { return *close_; }

 private:
  void show_text(const QString& text, MessageLevel level);
  void show_details();

  QLabel* icon_;
  QLabel* text_;
  QPushButton* action_;
  QPushButton* detailsButton_;
  QPushButton* close_;
  MessageLevel level_ = MessageLevel::Information;
  std::function<void()> run_;
  QString group_;
  // Since the group's last message.
  QElapsedTimer sinceLast_;
  QString many_;
  QStringList details_;
  // The details window, non-modal; it follows the group shown.
  QDialog* detailsWindow_ = nullptr;
  QPlainTextEdit* detailsList_ = nullptr;
};

}  // namespace morva
