#pragma once

// The window's application object. Qt does not support an exception that
// unwinds through its event loop: one that an event handler, a timer's slot
// or a queued call lets through stops here, at the delivery of its event,
// and is reported, and the loop goes on.

#include <QApplication>

namespace morva {

class GuardedApplication : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace morva
