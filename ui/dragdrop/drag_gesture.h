#pragma once

// Starts drags out of item views. A press on a selected row followed by a
// move of at least the desktop's drag distance with the button still down
// starts a drag: with the left button one that decrypts, with the right
// button, or with Shift held, one that hands the files over as stored. The
// view does not see those moves, so the selection stays as it was. The
// views' own dragging stays off, since they drag with the left button only.

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <functional>
#include <optional>

class QAbstractItemView;
class QWidget;

namespace morva {

class DragGesture : public QObject {
 public:
  // `start` receives true for a drag as stored.
  DragGesture(std::function<void(bool asStored)> start, QObject* parent);

  // Watches the mouse on the view's viewport from now on.
  void watch(QAbstractItemView& view);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Press {
    QPointer<QObject> viewport;
    Qt::MouseButton button;
    QPoint position;
  };

  std::function<void(bool asStored)> start_;
  std::optional<Press> press_;
};

}  // namespace morva
