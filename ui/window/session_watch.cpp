#include "ui/window/session_watch.h"

#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <utility>

namespace morva {

namespace {

const QString Login = QStringLiteral("org.freedesktop.login1");
const QString LoginPath = QStringLiteral("/org/freedesktop/login1");
const QString LoginManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString LoginSession = QStringLiteral("org.freedesktop.login1.Session");
const QString ScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");

}  // namespace

SessionWatch::SessionWatch(std::function<void(const std::string& reason)> left, QObject* parent)
    : QObject(parent), left_(std::move(left)) {
  QDBusConnection system = QDBusConnection::systemBus();
  system.connect(Login, LoginPath, LoginManager, "PrepareForSleep", this, SLOT(onPrepareForSleep(bool)));
  // Any sender and path: screen savers differ in both, and a false alarm
  // only ends bindings early.
  QDBusConnection::sessionBus().connect("", "", ScreenSaver, "ActiveChanged", this, SLOT(onScreenSaverActive(bool)));
  if (!system.isConnected()) return;
  // Asked without waiting: the window does not hang on a slow logind.
  QDBusMessage question = QDBusMessage::createMethodCall(Login, LoginPath, LoginManager, "GetSessionByPID");
  question << static_cast<quint32>(::getpid());
  auto* reply = new QDBusPendingCallWatcher(system.asyncCall(question), this);
  connect(reply, &QDBusPendingCallWatcher::finished, this, &SessionWatch::watchSession);
}

void SessionWatch::watchSession(QDBusPendingCallWatcher* reply) {
  reply->deleteLater();
  const QDBusPendingReply<QDBusObjectPath> session = *reply;
  // Outside a logind session there is no session lock to watch.
  if (session.isError()) return;
  const QString path = session.value().path();
  if (QDBusConnection::systemBus().connect(Login, path, LoginSession, "Lock", this, SLOT(onSessionLock())))
    sessionPath_ = path;
}

void SessionWatch::onSessionLock() { left_("the session was locked"); }

void SessionWatch::onPrepareForSleep(bool sleeping) {
  if (sleeping) left_("the system is going to sleep");
}

void SessionWatch::onScreenSaverActive(bool active) {
  if (active) left_("the screen was locked");
}

}  // namespace morva
