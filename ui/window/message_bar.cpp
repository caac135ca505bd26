/*
 * Shows one message at a time in a framed bar, with a level icon and colours, an optional action
 * button, a Details button and a close button. showMessage replaces whatever is shown. addToGroup
 * folds messages of one group that arrive in quick succession into one counted text with a list of
 * details. show_details shows that list in a dialog made on first use and kept afterwards. Running
 * the action or closing the bar hides it and ends the group, so the next message starts fresh.
 */
#include "ui/window/message_bar.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/window/product_name.h"

namespace morva {

namespace {

struct LevelLook {
  QStyle::StandardPixmap icon;
  const char* background;
  const char* border;
};

LevelLook look_of(MessageLevel level) {
  switch (level) {
    case MessageLevel::Information: return {QStyle::SP_MessageBoxInformation, "#e3f0fb", "#3d8edb"};
    case MessageLevel::Warning: return {QStyle::SP_MessageBoxWarning, "#fdf3dc", "#d9a21b"};
    case MessageLevel::Error: return {QStyle::SP_MessageBoxCritical, "#fbe4e2", "#d2453b"};
  }
  // Reached only for a value outside the three cases, which then looks like Information.
  return {QStyle::SP_MessageBoxInformation, "#e3f0fb", "#3d8edb"};
}

}  // namespace

MessageBar::MessageBar(QWidget* parent)
    : QFrame(parent),
      icon_(new QLabel(this)),
      text_(new QLabel(this)),
      action_(new QPushButton(this)),
      detailsButton_(new QPushButton("Details", this)),
      close_(new QPushButton(this)) {
  setObjectName("messageBar");
  text_->setObjectName("messageText");
  text_->setWordWrap(true);
  // The text is selectable so it can be copied, and it is plain so that no markup in a message is
  // interpreted.
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  text_->setTextFormat(Qt::PlainText);
  close_->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
  close_->setToolTip("Close this message");
  close_->setFlat(true);
  // The bar tells; the keyboard stays where the user works.
  for (QPushButton* button : {action_, detailsButton_, close_}) {
    button->setAutoDefault(false);
    // ClickFocus means the buttons still respond to clicks, but Tab never stops on them.
    button->setFocusPolicy(Qt::ClickFocus);
  }
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 4, 4, 4);
  layout->addWidget(icon_, 0, Qt::AlignTop);
  layout->addWidget(text_, 1);
  layout->addWidget(action_);
  layout->addWidget(detailsButton_);
  layout->addWidget(close_, 0, Qt::AlignTop);
  connect(action_, &QPushButton::clicked, this, [this] {
    // The action may show a message of its own; hidden first.
    hide();
    group_.clear();
    // run_ is copied before the call, so an action that shows a message of its own, and with it
    // replaces run_, does not destroy the function while it is running.
    if (const std::function<void()> run = run_) run();
  });
  connect(detailsButton_, &QPushButton::clicked, this, [this] { show_details(); });
  connect(close_, &QPushButton::clicked, this, [this] {
    hide();
    // With the group cleared, the next addToGroup starts a new message rather than adding to a
    // count.
    group_.clear();
  });
  hide();
}

void MessageBar::show_text(const QString& text, MessageLevel level) {
  // A style sheet costs a polish of the bar: set only as the level changes,
  // not for each refusal of a burst.
  if (level != level_ || styleSheet().isEmpty()) {
    level_ = level;
    const LevelLook look = look_of(level);
    const int side = style()->pixelMetric(QStyle::PM_SmallIconSize);
    icon_->setPixmap(style()->standardIcon(look.icon).pixmap(side, side));
    setStyleSheet(QString("#messageBar { background: %1; border: 1px solid %2; border-radius: 4px; }"
                          " #messageText { color: black; }")
                      .arg(look.background, look.border));
  }
  text_->setText(text);
  show();
}

void MessageBar::showMessage(const QString& text, MessageLevel level, std::optional<MessageAction> action) {
  // A plain message ends any group, so a later addToGroup of that group starts anew.
  group_.clear();
  details_.clear();
  detailsButton_->hide();
  // Without an action, the old run_ is dropped, so a stale action can never run.
  run_ = action ? action->run : std::function<void()>();
  action_->setVisible(action.has_value());
  if (action) action_->setText(action->text);
  show_text(text, level);
}

void MessageBar::addToGroup(const QString& group, const QString& text, const QString& many, const QString& detail,
                            MessageLevel level, std::optional<MessageAction> action) {
  // A burst means less than BurstMilliseconds since the previous addToGroup of any group; the
  // clock restarts on every call.
  const bool inBurst = sinceLast_.isValid() && sinceLast_.elapsed() < BurstMilliseconds;
  sinceLast_.start();
  // A message joins only while the bar is shown and still holds its group. The first message's
  // text and action stay, and later ones add their details only.
  if (!isHidden() && group == group_ && inBurst) {
    details_.push_back(detail);
    detailsButton_->show();
    // many takes the count: a second message in the burst gives many.arg(2). std::max keeps the
    // greater of the new and the shown level, so the bar does not step down within a burst.
    show_text(many.arg(details_.size()), std::max(level, level_));
    // An open details window gets the new line at once; a closed one is refilled from details_
    // when it is opened.
    if (detailsWindow_ && detailsWindow_->isVisible()) detailsList_->appendPlainText(detail);
  } else {
    showMessage(text, level, std::move(action));
    group_ = group;
    // showMessage has just emptied the group and the details, so they are set after it, with this
    // message's detail as the first.
    details_ = {detail};
    // A details window left open from an earlier group is hidden, so it never shows another
    // message's details.
    if (detailsWindow_) detailsWindow_->hide();
  }
}

// A hidden bar reports no text, whatever its label still holds.
QString MessageBar::text() const { return isHidden() ? QString() : text_->text(); }

void MessageBar::show_details() {
  if (!detailsWindow_) {
    // Made once, parented to the top-level window, and reused; its Close button only hides it.
    detailsWindow_ = new QDialog(window());
    detailsWindow_->setWindowTitle(QString("%1: Details").arg(ProductName));
    detailsWindow_->setObjectName("messageDetails");
    detailsList_ = new QPlainTextEdit(detailsWindow_);
    detailsList_->setObjectName("messageDetailsList");
    detailsList_->setReadOnly(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, detailsWindow_);
    connect(buttons, &QDialogButtonBox::rejected, detailsWindow_, &QDialog::hide);
    auto* layout = new QVBoxLayout(detailsWindow_);
    layout->addWidget(detailsList_);
    layout->addWidget(buttons);
    detailsWindow_->resize(640, 320);
  }
  // Refilled from details_ on each opening, so it matches the current group even after lines were
  // appended or the group changed.
  detailsList_->setPlainText(details_.join('\n'));
  detailsWindow_->show();
  detailsWindow_->raise();
}

}  // namespace morva
