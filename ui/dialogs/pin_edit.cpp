#include "ui/dialogs/pin_edit.h"

#include <string.h>

#include <QAction>
#include <QByteArray>
#include <QPainter>
#include <QPixmap>

#include "ui/views/desktop_icons.h"

namespace morva {

namespace {

// An eye, open or struck through, for a desktop whose icon theme has none.
QIcon drawn_eye(bool open, const QColor& colour) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(colour, 1.5));
  painter.drawEllipse(QRectF(1.5, 4.5, 13, 7));
  painter.setBrush(colour);
  painter.drawEllipse(QRectF(6, 6, 4, 4));
  if (!open) painter.drawLine(QPointF(2, 14), QPointF(14, 2));
  return QIcon(pixmap);
}

QIcon eye_icon(bool open, const QColor& colour) {
  return open ? themed_icon({"view-reveal-symbolic", "view-visible"}, drawn_eye(true, colour))
              : themed_icon({"view-conceal-symbolic", "view-hidden"}, drawn_eye(false, colour));
}

// Zeroes the whole allocation behind a text, also what lies before and after
// its characters, in place: every text sharing it is wiped with it.
void wipe_shared_storage(QString& text) {
  QString::DataPointer& data = text.data_ptr();
  if (!data.data()) return;
  const qsizetype before = data.freeSpaceAtBegin();
  const qsizetype count = before + data.size + data.freeSpaceAtEnd();
  ::explicit_bzero(data.data() - before, static_cast<std::size_t>(count) * sizeof(char16_t));
}

}  // namespace

PinEdit::PinEdit(QWidget* parent) : QLineEdit(parent) {
  setEchoMode(QLineEdit::Password);
  showAction_ = addAction(eye_icon(true, palette().color(QPalette::Text)), QLineEdit::TrailingPosition);
  showAction_->setObjectName("showPin");
  showAction_->setCheckable(true);
  showAction_->setText("Show PIN");
  showAction_->setToolTip("Show PIN");
  connect(showAction_, &QAction::toggled, this, [this](bool shown) { showCharacters(shown); });
}

PinEdit::~PinEdit() { wipe(); }

void PinEdit::showCharacters(bool shown) {
  setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
  showAction_->setIcon(eye_icon(!shown, palette().color(QPalette::Text)));
  showAction_->setToolTip(shown ? "Hide PIN" : "Show PIN");
}

SecretText PinEdit::pin() const {
  QByteArray utf8 = text().toUtf8();
  SecretText pin(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
  // The conversion made this array; nothing else shares it.
  if (!utf8.isEmpty()) ::explicit_bzero(utf8.data(), static_cast<std::size_t>(utf8.size()));
  return pin;
}

void PinEdit::setPin(std::string_view pin) {
  setText(QString::fromUtf8(pin.data(), static_cast<qsizetype>(pin.size())));
}

void PinEdit::wipe() {
  // The edit hands out its own storage, shared, not a copy.
  QString shared = text();
  wipe_shared_storage(shared);
  clear();
}

}  // namespace morva
