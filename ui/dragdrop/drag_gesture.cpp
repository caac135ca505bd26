/*
 * Turns a press and a move on an item view's viewport into one call of start_. A press records its
 * viewport, button and position. A later move on the same viewport with that button still down,
 * which began over a selected row and has gone past the drag distance, clears the press and starts
 * the drag.
 */
#include "ui/dragdrop/drag_gesture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
#include <utility>

namespace morva {

DragGesture::DragGesture(std::function<void(bool asStored)> start, QObject* parent)
    : QObject(parent), start_(std::move(start)) {}

void DragGesture::watch(QAbstractItemView& view) {
  // With the view's own dragging off, drags start only from this filter.
  view.setDragEnabled(false);
  view.viewport()->installEventFilter(this);
}

bool DragGesture::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      const auto& mouse = static_cast<const QMouseEvent&>(*event);
      press_.reset();
      // A press with any other button clears an earlier press and records nothing.
      if (mouse.button() == Qt::LeftButton || mouse.button() == Qt::RightButton)
        press_ = Press{watched, mouse.button(), mouse.position().toPoint()};
      return false;
    }
    case QEvent::MouseMove: {
      const auto& mouse = static_cast<const QMouseEvent&>(*event);
      if (!press_ || press_->viewport != watched || !(mouse.buttons() & press_->button)) return false;
      const auto* view = qobject_cast<const QAbstractItemView*>(watched->parent());
      const QModelIndex index = view ? view->indexAt(press_->position) : QModelIndex();
      // A press off the selection is forgotten, and the view handles the move as usual.
      if (!index.isValid() || !view->selectionModel()->isSelected(index)) {
        press_.reset();
        return false;
      }
      // The view does not see the move, which would select anew what the
      // mouse passes over.
      if ((mouse.position().toPoint() - press_->position).manhattanLength() < QApplication::startDragDistance())
        return true;
      // Clearing the press first makes one gesture start at most one drag; the argument is true
      // for the right button or with Shift.
      const Qt::MouseButton button = std::exchange(press_, std::nullopt)->button;
      start_(button == Qt::RightButton || (mouse.modifiers() & Qt::ShiftModifier));
      return true;
    }
    // A release ends the gesture before any drag has started.
    case QEvent::MouseButtonRelease: press_.reset(); return false;
    default: return false;
  }
}

}  // namespace morva
