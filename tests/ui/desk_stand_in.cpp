// Not a test: stands in for logind on the system bus and for a screen saver
// on the session bus, sending their signals on command, one command a line
// on standard input:
//   lock [SESSION_PATH]   logind's Lock of the session (this one by default)
//   sleep | wake          logind's PrepareForSleep(true | false)
//   screen-locked | screen-unlocked   the screen saver's ActiveChanged
// It answers GetSessionByPID with its session and prints "ready" once it
// owns logind's name.

#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QSocketNotifier>
#include <QTextStream>
#include <cstdio>
#include <string>

namespace {

const QString Login = QStringLiteral("org.freedesktop.login1");
const QString LoginPath = QStringLiteral("/org/freedesktop/login1");
const QString SessionPath = QStringLiteral("/org/freedesktop/login1/session/_31");

class StandInLogin : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() != "GetSessionByPID") return false;
    return connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(SessionPath))));
  }
};

QDBusMessage signal_of(const QString& path, const QString& interface, const QString& name) {
  return QDBusMessage::createSignal(path, interface, name);
}

void carry_out(const QString& line) {
  const QStringList words = line.split(' ', Qt::SkipEmptyParts);
  if (words.isEmpty()) return;
  QDBusConnection system = QDBusConnection::systemBus();
  const QString& command = words.front();
  if (command == "lock") {
    system.send(signal_of(words.size() > 1 ? words[1] : SessionPath, "org.freedesktop.login1.Session", "Lock"));
  } else if (command == "sleep" || command == "wake") {
    system.send(signal_of(LoginPath, "org.freedesktop.login1.Manager", "PrepareForSleep") << (command == "sleep"));
  } else if (command == "screen-locked" || command == "screen-unlocked") {
    QDBusConnection::sessionBus().send(signal_of("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
                                                 "ActiveChanged")
                                       << (command == "screen-locked"));
  } else {
    std::fprintf(stderr, "unknown command: %s\n", qPrintable(command));
    return;
  }
  std::printf("sent %s\n", qPrintable(command));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  StandInLogin login;
  QDBusConnection system = QDBusConnection::systemBus();
  if (!system.registerVirtualObject(LoginPath, &login) || !system.registerService(Login)) {
    std::fprintf(stderr, "cannot stand in for logind: %s\n", qPrintable(system.lastError().message()));
    return 1;
  }
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QTextStream lines(stdin);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    QString line;
    if (!lines.readLineInto(&line)) return QCoreApplication::quit();
    carry_out(line);
  });
  std::printf("ready\n");
  std::fflush(stdout);
  return application.exec();
}
