#include "ui/window/guarded_application.h"

#include <fmt/format.h>

#include <QMetaEnum>
#include <cstdio>
#include <exception>
#include <string>

#include "services/service_log.h"

namespace morva {

namespace {

// Says which event's handler failed, and with what, on standard error and
// in the log pane; reporting itself must not throw again.
void report_escaped(const QObject* receiver, const QEvent* event, const char* what) noexcept {
  try {
    const char* eventName = QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type());
    const std::string report =
        fmt::format("ERROR: the handler of a {} event for a {} let an exception through: {}",
                    eventName ? eventName : std::to_string(event->type()).c_str(),
                    receiver ? receiver->metaObject()->className() : "nothing", what);
    std::fprintf(stderr, "MorvaDrive: %s\n", report.c_str());
    publish_log(report);
  } catch (...) {
    std::fprintf(stderr, "MorvaDrive: an event handler let an exception through: %s\n", what);
  }
}

}  // namespace

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    report_escaped(receiver, event, error.what());
  } catch (...) {
    report_escaped(receiver, event, "an exception that is no standard error");
  }
  return false;
}

}  // namespace morva
