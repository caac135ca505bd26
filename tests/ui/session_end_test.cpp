// Bindings end when the user leaves the desk: the window on private session
// and system buses, where stand-ins of logind and a screen saver send their
// signals from a process of their own, and `morvadrive --end-bindings` talks to the window.

#include <QAction>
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

// The stand-in of logind and a screen saver (desk_stand_in.cpp), another
// process, as they are.
class DeskStandIn {
 public:
  DeskStandIn() {
    process_.start(MORVA_DESK_STAND_IN, {});
    EXPECT_TRUE(read_line_with("ready"));
  }
  ~DeskStandIn() {
    process_.closeWriteChannel();
    process_.waitForFinished(5000);
  }

  // Sends the command's signal, once it is sent.
  void send(const std::string& command) {
    process_.write(QByteArray::fromStdString(command + "\n"));
    EXPECT_TRUE(read_line_with("sent ")) << command;
  }

 private:
  bool read_line_with(const char* text) {
    return wait_until([&] {
      return process_.canReadLine() && process_.readLine().contains(text);
    }, 10000);
  }

  QProcess process_;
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

  DeskStandIn standIn_;
};

struct LeavingCase {
  const char* name;
  const char* command;
  const char* reason;  // none: the binding stays
};

class LeavingTheDesk : public SessionEnd, public ::testing::WithParamInterface<LeavingCase> {};

TEST_P(LeavingTheDesk, EndsEveryBindingAndSaysWhy) {
  start_bound();
  standIn_.send(GetParam().command);
  if (GetParam().reason) {
    ASSERT_TRUE(wait_for_log(fmt::format("Ended 1 binding: {}", GetParam().reason))) << log_text();
    EXPECT_FALSE(bound());
    EXPECT_EQ(dialog().statusLine().bindingLabel().text(), "No binding");
  } else {
    // A signal that is no leaving, then one that is: only the second ends it.
    standIn_.send("sleep");
    ASSERT_TRUE(wait_for_log("Ended 1 binding: the system is going to sleep")) << log_text();
    EXPECT_EQ(log_text().find("Ended 1 binding:"), log_text().rfind("Ended 1 binding:"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, LeavingTheDesk,
    ::testing::Values(LeavingCase{"SessionLocked", "lock", "the session was locked"},
                      LeavingCase{"SystemSleeps", "sleep", "the system is going to sleep"},
                      LeavingCase{"ScreenLocked", "screen-locked", "the screen was locked"},
                      LeavingCase{"SystemWakes", "wake", nullptr},
                      LeavingCase{"ScreenUnlocked", "screen-unlocked", nullptr},
                      LeavingCase{"OtherSessionLocked", "lock /org/freedesktop/login1/session/_32", nullptr}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(SessionEnd, TheSettingOffKeepsBindingsAndSaysSo) {
  start_bound();
  keep_end_bindings_on_leaving(false);
  standIn_.send("lock");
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
