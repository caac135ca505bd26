/*
 * Lets a command reach every running window over the session bus. Each InstanceService exports its
 * scriptable EndAll slot at one object path, under a service name made of the prefix and its
 * process id. end_bindings_of_running_windows lists the names with that prefix and calls EndAll on
 * each. It then sums the counts and turns the answers into an exit status.
 */
#include "ui/window/instance_service.h"

#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QStringList>
#include <cstdio>
#include <utility>

namespace morva {

namespace {

const QString ObjectPath = QStringLiteral("/org/morvadrive/MorvaDrive");

}  // namespace

const QString InstanceNamePrefix = QStringLiteral(MORVA_APP_ID ".Window");
const QString InstanceInterface = QStringLiteral("org.morvadrive.MorvaDrive.Bindings");

InstanceService::InstanceService(std::function<uint()> endAll, QObject* parent)
    : QObject(parent), endAll_(std::move(endAll)), name_(InstanceNamePrefix + QString::number(::getpid())) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // The && skips claiming the name when exporting the object fails; registered_ is true only when
  // both succeed, and only then does the destructor undo them.
  registered_ = bus.registerObject(ObjectPath, this, QDBusConnection::ExportScriptableSlots) &&
                bus.registerService(name_);
}

InstanceService::~InstanceService() {
  if (!registered_) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.unregisterService(name_);
  bus.unregisterObject(ObjectPath);
}

// Called over the bus; the count it returns is what the command adds up.
uint InstanceService::EndAll() { return endAll_(); }

int end_bindings_of_running_windows() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    std::fprintf(stderr, "morvadrive: no session bus to reach a running MorvaDrive: %s\n",
                 qPrintable(bus.lastError().message()));
    return 1;
  }
  QStringList windows;
  for (const QString& name : bus.interface()->registeredServiceNames().value())
    if (name.startsWith(InstanceNamePrefix)) windows.append(name);
  if (windows.isEmpty()) {
    std::fprintf(stderr, "morvadrive: no MorvaDrive window is running in this session: no binding to end\n");
    return 1;
  }
  int answered = 0;
  uint ended = 0;
  // Each call waits for its reply in turn. A window that fails to answer is reported and skipped,
  // and the rest are still asked.
  for (const QString& name : windows) {
    const QDBusReply<uint> reply =
        bus.call(QDBusMessage::createMethodCall(name, ObjectPath, InstanceInterface, "EndAll"));
    if (!reply.isValid()) {
      std::fprintf(stderr, "morvadrive: %s did not answer: %s\n", qPrintable(name),
                   qPrintable(reply.error().message()));
      continue;
    }
    ++answered;
    // The valid bindings each window reports are summed: replies of 2 and 0 from two windows print
    // "Ended 2 bindings in 2 MorvaDrive windows".
    ended += reply.value();
  }
  if (answered > 0)
    std::printf("Ended %u binding%s in %d MorvaDrive window%s\n", ended, ended == 1 ? "" : "s", answered,
                answered == 1 ? "" : "s");
  // A window that did not answer may still hold its bindings.
  return answered == windows.size() ? 0 : 1;
}

}  // namespace morva
