#include "ui/menus/context_menu_requests.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeySequence>
#include <QMetaObject>
#include <QMouseEvent>
#include <QShortcut>
#include <optional>
#include <utility>

namespace morva {

namespace {

using Handler = std::function<void(const QPoint& screenPoint)>;

// Qt leaves the point of a keyboard request to the widget; this filter
// makes the request with keyboard_menu_point instead.
//
// Linux desktops ask for a menu as soon as the right button goes down, which
// would leave no way to drag with that button. So a request that comes while
// the button is down waits for its release, and is dropped when the pointer
// moves far enough to start a drag.
class MenuRequestFilter : public QObject {
 public:
  MenuRequestFilter(QAbstractItemView& view, Handler handler)
      : QObject(&view), view_(view), handler_(std::move(handler)) {}

  void requestFromKeyboard() { handler_(view_.viewport()->mapToGlobal(keyboard_menu_point(view_))); }

  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::ContextMenu: {
        const auto* request = static_cast<QContextMenuEvent*>(event);
        if (request->reason() == QContextMenuEvent::Keyboard) {
          requestFromKeyboard();
          return true;
        }
        if (!(QGuiApplication::mouseButtons() & Qt::RightButton)) return false;
        pressedAt_ = request->globalPos();
        return true;
      }
      case QEvent::MouseMove:
        if (pressedAt_ &&
            (static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - *pressedAt_).manhattanLength() >=
                QApplication::startDragDistance())
          pressedAt_.reset();
        return false;
      case QEvent::MouseButtonRelease:
        // The view sees the release before the menu shows.
        if (pressedAt_ && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
          QMetaObject::invokeMethod(
              this, [this, point = *std::exchange(pressedAt_, std::nullopt)] { handler_(point); },
              Qt::QueuedConnection);
        return false;
      default: return false;
    }
  }

 private:
  QAbstractItemView& view_;
  Handler handler_;
  // Where the right button went down, while its request waits.
  std::optional<QPoint> pressedAt_;
};

}  // namespace

void route_context_menu_requests(QAbstractItemView& view, Handler handler) {
  // Item views report a request's point in their viewport's coordinates.
  view.setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(&view, &QWidget::customContextMenuRequested, &view,
                   [&view, handler](const QPoint& point) { handler(view.viewport()->mapToGlobal(point)); });

  auto* filter = new MenuRequestFilter(view, handler);
  view.installEventFilter(filter);
  view.viewport()->installEventFilter(filter);
  new QShortcut(
      QKeySequence(Qt::SHIFT | Qt::Key_F10), &view, [filter] { filter->requestFromKeyboard(); },
      Qt::WidgetWithChildrenShortcut);
}

QPoint keyboard_menu_point(const QAbstractItemView& view) {
  const QRect viewport = view.viewport()->rect();
  const QModelIndex current = view.currentIndex();
  if (current.isValid()) {
    const QPoint centre = view.visualRect(current).center();
    if (viewport.contains(centre)) return centre;
  }
  return viewport.center();
}

}  // namespace morva
