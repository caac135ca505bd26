/*
 * Places a label over an item view's viewport, shown while the view's model has no rows. The label
 * lets clicks through to the view; a filter owned by the label resizes it with the viewport, and
 * the model's insert, remove and reset signals recompute its visibility.
 */
#include "ui/views/empty_view_hint.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QLabel>
#include <QPalette>

namespace morva {

namespace {

// Keeps the hint over the whole viewport as it changes size.
class HintPlacement : public QObject {
 public:
  // Parented to the hint, so the filter goes when the label does.
  HintPlacement(QLabel& hint, QWidget& viewport) : QObject(&hint), hint_(hint) { viewport.installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) hint_.setGeometry(static_cast<QWidget*>(watched)->rect());
    // Returning false lets the viewport handle its own resize as well.
    return false;
  }

 private:
  QLabel& hint_;
};

}  // namespace

QLabel* show_hint_when_empty(QAbstractItemView& view, const QString& text) {
  auto* hint = new QLabel(text, view.viewport());
  hint->setObjectName("emptyViewHint");
  hint->setAlignment(Qt::AlignCenter);
  hint->setWordWrap(true);
  hint->setAttribute(Qt::WA_TransparentForMouseEvents);
  hint->setForegroundRole(QPalette::PlaceholderText);
  hint->setGeometry(view.viewport()->rect());
  new HintPlacement(*hint, *view.viewport());
  // With no model the hint stays hidden.
  const auto update = [hint, &view] { hint->setVisible(view.model() && view.model()->rowCount() == 0); };
  QAbstractItemModel* model = view.model();
  // Only the model set at this call is watched; the hint as context ends the connections when it
  // is deleted.
  QObject::connect(model, &QAbstractItemModel::rowsInserted, hint, update);
  QObject::connect(model, &QAbstractItemModel::rowsRemoved, hint, update);
  QObject::connect(model, &QAbstractItemModel::modelReset, hint, update);
  update();
  return hint;
}

}  // namespace morva
