#pragma once

// The running window's service on the session bus, through which
// `morvadrive --end-bindings` (a script, a lock hook) ends its bindings.
// Every window registers a name of its own below the application id, so that
// the command reaches all windows of the session.

#include <QObject>
#include <QString>
#include <functional>

namespace morva {

// The name prefix of the windows' services and the command's interface.
extern const QString InstanceNamePrefix;
extern const QString InstanceInterface;

class InstanceService : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.morvadrive.MorvaDrive.Bindings")

 public:
  // Registers on the session bus; without one, nothing is offered.
  // endAll ends every binding and returns how many were valid.
  explicit InstanceService(std::function<uint()> endAll, QObject* parent = nullptr);
  ~InstanceService() override;

  bool registered() const { return registered_; }

 public slots:
  Q_SCRIPTABLE uint EndAll();

 private:
  std::function<uint()> endAll_;
  QString name_;
  bool registered_ = false;
};

// `morvadrive --end-bindings`: asks every window of the session to end its
// bindings and prints what came of it. Returns the exit status: 0 when
// every window answered, 1 when none runs or one did not answer. Needs a
// QCoreApplication.
int end_bindings_of_running_windows();

}  // namespace morva
