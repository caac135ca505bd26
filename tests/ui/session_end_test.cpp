// Bindings end when the user leaves the desk: the window on private session
// and system buses, where stand-ins of logind and a screen saver send their
// signals, and `morvadrive --end-bindings` talks to the window.

#include <QAction>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <memory>

#include "private_bus.h"
#include "services/bindings.h"
#include "services/utc_text.h"
#include "ui/dialogs/velt_bind_dlg.h"
#include "ui/menus/context_menus.h"
#include "ui/window/binding_end_notice.h"
#include "ui/window/binding_end_watch.h"
#include "ui/window/leaving_desk_choice.h"
#include "ui/window/session_watch.h"
#include "ui/window/work_status_line.h"
#include "ui_fixture.h"

namespace morva::test {
namespace {

namespace fs = std::filesystem;

// A session bus and a bus standing in for the system bus, for the whole run
// of the test program.
class PrivateBuses : public ::testing::Environment {
 public:
  void SetUp() override {
    session_ = std::make_unique<PrivateBus>();
    system_ = std::make_unique<PrivateBus>();
    ::setenv("DBUS_SESSION_BUS_ADDRESS", session_->address().c_str(), 1);
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", system_->address().c_str(), 1);
    ::setenv("MORVA_PRIVATE_BUSES", "1", 1);
  }
  void TearDown() override {
    session_.reset();
    system_.reset();
  }

 private:
  std::unique_ptr<PrivateBus> session_;
  std::unique_ptr<PrivateBus> system_;
};

const auto* const buses = ::testing::AddGlobalTestEnvironment(new PrivateBuses);

const QString SessionPath = QStringLiteral("/org/freedesktop/login1/session/_31");

// logind as far as the window asks it: the session of a process.
class StandInLogin : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() != "GetSessionByPID") return false;
    return connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(SessionPath))));
  }
};

// Sends what logind and a screen saver send, each from a connection of its
// own, as other processes would.
class StandIns {
 public:
  StandIns()
      : system_(QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS"), "stand-in-system")),
        session_(QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), "stand-in-session")) {
    EXPECT_TRUE(system_.registerVirtualObject("/org/freedesktop/login1", &login_));
    EXPECT_TRUE(system_.registerService("org.freedesktop.login1"));
  }
  ~StandIns() {
    system_.unregisterService("org.freedesktop.login1");
    system_.unregisterObject("/org/freedesktop/login1");
    QDBusConnection::disconnectFromBus("stand-in-system");
    QDBusConnection::disconnectFromBus("stand-in-session");
  }

  void lock(const QString& sessionPath = SessionPath) {
    system_.send(QDBusMessage::createSignal(sessionPath, "org.freedesktop.login1.Session", "Lock"));
  }
  void prepare_for_sleep(bool sleeping) {
    QDBusMessage signal =
        QDBusMessage::createSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep");
    signal << sleeping;
    system_.send(signal);
  }
  void screen_saver_active(bool active) {
    QDBusMessage signal =
        QDBusMessage::createSignal("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged");
    signal << active;
    session_.send(signal);
  }

 private:
  StandInLogin login_;
  QDBusConnection system_;
  QDBusConnection session_;
};

class SessionEnd : public UiTest {
 protected:
  // The window on the drive, with a binding of the home folder valid for the
  // seconds given, once it listens for this session's lock.
  void start_bound(std::int64_t seconds = 600) {
    fs::create_directories(home() / ".keypics");
    start_and_open_home();
    ASSERT_TRUE(wait_until([&] { return app_->sessionWatch().watchingSessionLock(); }));
    bind_folder(context(), fs::current_path().string(), "key.ppm", "246810", now_seconds() + seconds);
    ASSERT_TRUE(bound());
  }

  std::int64_t now_seconds() const { return ticks_since_1970(context().clock()) / 10'000'000; }
  bool bound() const { return any_valid_binding(context(), ticks_since_1970(context().clock())); }

  StandIns standIns_;
};

struct LeavingCase {
  const char* name;
  std::function<void(StandIns&)> send;
  const char* reason;  // none: the binding stays
};

class LeavingTheDesk : public SessionEnd, public ::testing::WithParamInterface<LeavingCase> {};

TEST_P(LeavingTheDesk, EndsEveryBindingAndSaysWhy) {
  start_bound();
  GetParam().send(standIns_);
  if (GetParam().reason) {
    ASSERT_TRUE(wait_for_log(fmt::format("Ended 1 binding: {}", GetParam().reason))) << log_text();
    EXPECT_FALSE(bound());
    EXPECT_EQ(dialog().statusLine().bindingLabel().text(), "No binding");
  } else {
    // A signal that is no leaving, then one that is: only the second ends it.
    standIns_.prepare_for_sleep(true);
    ASSERT_TRUE(wait_for_log("Ended 1 binding: the system is going to sleep")) << log_text();
    EXPECT_EQ(log_text().find("Ended 1 binding:"), log_text().rfind("Ended 1 binding:"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, LeavingTheDesk,
    ::testing::Values(LeavingCase{"SessionLocked", [](StandIns& s) { s.lock(); }, "the session was locked"},
                      LeavingCase{"SystemSleeps", [](StandIns& s) { s.prepare_for_sleep(true); },
                                  "the system is going to sleep"},
                      LeavingCase{"ScreenLocked", [](StandIns& s) { s.screen_saver_active(true); },
                                  "the screen was locked"},
                      LeavingCase{"SystemWakes", [](StandIns& s) { s.prepare_for_sleep(false); }, nullptr},
                      LeavingCase{"ScreenUnlocked", [](StandIns& s) { s.screen_saver_active(false); }, nullptr},
                      LeavingCase{"OtherSessionLocked",
                                  [](StandIns& s) { s.lock("/org/freedesktop/login1/session/_32"); }, nullptr}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(SessionEnd, TheSettingOffKeepsBindingsAndSaysSo) {
  start_bound();
  keep_end_bindings_on_leaving(false);
  standIns_.lock();
  ASSERT_TRUE(wait_for_log("Bindings kept although the session was locked: ending them then is turned off"))
      << log_text();
  EXPECT_TRUE(bound());
}

// `morvadrive --end-bindings`, with what it prints and its exit status.
struct Command {
  int status;
  QString out;
  QString err;
};

Command end_bindings_command() {
  QProcess process;
  process.start(MORVA_DRIVE_PATH, {"--end-bindings"});
  EXPECT_TRUE(wait_until([&] { return process.state() == QProcess::NotRunning; }));
  return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

TEST_F(SessionEnd, TheCommandEndsTheBindingsOfTheRunningWindow) {
  start_bound();
  const Command command = end_bindings_command();
  EXPECT_EQ(command.status, 0) << command.err.toStdString();
  EXPECT_EQ(command.out, "Ended 1 binding in 1 MorvaDrive window\n");
  EXPECT_TRUE(wait_for_log("Ended 1 binding: asked for by morvadrive --end-bindings")) << log_text();
  EXPECT_FALSE(bound());
}

TEST_F(SessionEnd, TheCommandSaysSoWhenNoWindowRuns) {
  const Command command = end_bindings_command();
  EXPECT_EQ(command.status, 1);
  EXPECT_EQ(command.out, "");
  EXPECT_EQ(command.err, "morvadrive: no MorvaDrive window is running in this session: no binding to end\n");
}

TEST_F(SessionEnd, TheWindowsCommandEndsThemFromItsShortcutAndTheKeypicMenus) {
  start_bound();
  QAction* action = dialog().endAllBindingsAction;
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->text(), "End all bindings");
  for (const MenuPlace place : {MenuPlace::KeypicArea, MenuPlace::KeypicRow})
    EXPECT_EQ(dialog().BuildContextMenu(place, &dialog())->actions().back(), action);
  dialog().show();
  QApplication::setActiveWindow(&dialog());
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog()));
  QTest::keyClick(&dialog(), Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(wait_for_log("Ended 1 binding: asked for in the window")) << log_text();
  EXPECT_FALSE(bound());
}

TEST_F(SessionEnd, ABindingInItsLastThirtySecondsOffersToBindAgain) {
  start_bound(40);
  BindingEndNotice& notice = dialog().bindingEndNotice();
  dialog().bindingEndWatch().check();
  EXPECT_FALSE(notice.shown());

  bind_folder(context(), fs::current_path().string(), "key.ppm", "246810", now_seconds() + 25);
  dialog().bindingEndWatch().check();
  ASSERT_TRUE(notice.shown());
  EXPECT_EQ(notice.text(),
            "The binding of [.] with key.ppm ends within 30 seconds. Bind it again to go on working; the PIN is "
            "asked for again.");
  EXPECT_FALSE(QApplication::activeModalWidget());  // the window stays usable
  // Bind again: the binding dialog with the keypic, the PIN empty.
  std::string chosen;
  QString pin = "none";
  on_next_modal<veltBindDlg>([&](veltBindDlg* binding) {
    chosen = binding->keypicName;
    pin = binding->findChild<QLineEdit*>("pinEdit")->text();
    binding->reject();
  });
  notice.bindAgain();
  ASSERT_TRUE(wait_until([&] { return !chosen.empty(); }));
  EXPECT_EQ(chosen, "key.ppm");
  EXPECT_EQ(pin, "");

  // Shown once for its binding; gone once the binding is.
  dialog().bindingEndWatch().check();
  EXPECT_FALSE(notice.shown());
  dialog().EndAllBindings("asked for in the window");
  bind_folder(context(), fs::current_path().string(), "key.ppm", "246810", now_seconds() + 25);
  dialog().bindingEndWatch().check();
  ASSERT_TRUE(notice.shown());
  dialog().EndAllBindings("asked for in the window");
  EXPECT_FALSE(notice.shown());
}

}  // namespace
}  // namespace morva::test
