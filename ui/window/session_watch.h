#pragma once

// Watches for the user leaving the desk: the session locking (logind's Lock
// for this session on the system bus, or the screen saver's ActiveChanged on
// the session bus) and the system preparing to sleep (logind's
// PrepareForSleep). A bus that cannot be reached is not watched.

#include <QObject>
#include <QString>
#include <functional>
#include <string>

class QDBusPendingCallWatcher;

namespace morva {

class SessionWatch : public QObject {
  Q_OBJECT

 public:
  // Calls left with the reason, in words for the log, each time the desk is
  // left.
  explicit SessionWatch(std::function<void(const std::string& reason)> left, QObject* parent = nullptr);

  // Whether the Lock signal of this session is watched: logind named the
  // session, which it does shortly after the start.
  bool watchingSessionLock() const { return !sessionPath_.isEmpty(); }

 private slots:
  void onSessionLock();
  void onPrepareForSleep(bool sleeping);
  void onScreenSaverActive(bool active);

 private:
  void watchSession(QDBusPendingCallWatcher* reply);

  std::function<void(const std::string&)> left_;
  QString sessionPath_;
};

}  // namespace morva
