// The window on real services: a QApplication on the offscreen platform and
// a VeltApp on a temporary home folder, with helpers to wait for what the
// workers do and to see what is published on the bus.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMimeDatabase>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <array>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bus/queue.h"
#include "services/service_context.h"
#include "test_files.h"
#include "ui/views/file_view.h"
#include "ui/views/file_view_model.h"
#include "ui/views/file_view_order.h"
#include "ui/views/folder_tree.h"
#include "ui/views/keypic_view.h"
#include "ui/window/log_pane.h"
#include "ui/window/velt_app.h"
#include "ui/window/velt_dlg.h"

namespace morva::test {

// The QApplication of one test, on an offscreen screen of 1920x1200 pixels
// unless another platform is chosen: the same screen on every release of Qt.
class TestApplication {
 public:
  TestApplication() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform.startsWith("offscreen")) {
      QFile screens(configFolder_.filePath("screens.json"));
      if (!screens.open(QIODevice::WriteOnly) ||
          screens.write(R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": 1920, "height": 1200}]})") < 0)
        throw std::runtime_error("cannot write the offscreen screen's description");
      screens.close();
      qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens.fileName()));
    }
    // What the window keeps between runs goes to this test's own folder and
    // starts from the defaults, never from the user's or another test's.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configFolder_.path()));
    // The window listens on the session and system buses: never on the
    // machine's own, only on the private ones of the tests that start them.
    if (!qEnvironmentVariableIsSet("MORVA_PRIVATE_BUSES")) {
      qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/morva-test-bus");
      qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/morva-test-bus");
    }
    application_ = std::make_unique<QApplication>(argc_, argv_);
    // Qt reads XDG_CONFIG_HOME once per process: later tests are pointed
    // at their own folder here.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configFolder_.path());
  }

 private:
  int argc_ = 1;
  char name_[9] = "ui_tests";
  char* argv_[2] = {name_, nullptr};
  QTemporaryDir configFolder_;
  std::unique_ptr<QApplication> application_;
};

// Handles events until the condition holds; false after the timeout.
template <typename Condition>
bool wait_until(Condition condition, int milliseconds = 30000) {
  return QTest::qWaitFor(condition, milliseconds);
}

// Runs the action on the modal dialog that is about to run, once it runs.
template <typename Action>
void when_modal(Action action) {
  QTimer::singleShot(0, [action] {
    ASSERT_TRUE(wait_until([] { return QApplication::activeModalWidget() != nullptr; }));
    action(QApplication::activeModalWidget());
  });
}

// Runs the action on the next modal dialog of the kind to show, whenever it
// shows: also one that opens from a timer or from within another dialog's
// loop.
template <typename Dialog = QWidget, typename Action>
void on_next_modal(Action action) {
  // Owned by the application, so that a look for a dialog that never shows
  // goes with the test.
  auto* look = new QTimer(qApp);
  look->setInterval(5);
  QObject::connect(look, &QTimer::timeout, [look, action] {
    // Not every dialog declares itself to Qt's own casts.
    auto* modal = dynamic_cast<Dialog*>(QApplication::activeModalWidget());
    if (!modal || !modal->isVisible()) return;
    look->stop();
    look->deleteLater();
    action(modal);
  });
  look->start();
}

// The name the platform's type database gives a type: its releases word
// them differently ("plain text document", "Plain text document").
inline std::string type_name(const char* mimeType) {
  return QMimeDatabase().mimeTypeForName(mimeType).comment().toStdString();
}

// Whether the widget lies whole inside the window, with room to be seen.
inline bool shown_inside(const QWidget& widget, const QWidget& window) {
  const QRect place(widget.mapTo(&window, QPoint(0, 0)), widget.size());
  return widget.isVisible() && window.rect().contains(place) && place.width() >= 20 && place.height() >= 10;
}

// Clicks the button of a message box that has the text.
inline std::optional<std::string> variable_value(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

inline void click_button(QWidget* box, const QString& text) {
  for (QAbstractButton* button : box->findChildren<QAbstractButton*>())
    if (QString(button->text()).remove('&') == text) return button->click();
  ADD_FAILURE() << "no button " << text.toStdString();
}

struct BusEvent {
  std::string tag;
  rms::Value value;
};

// Sees every event published on the bus after its creation.
class BusRecorder {
 public:
  BusRecorder() : queue_(rms::create_queue("*")) {}

  // The events published since the last call, up to a mark that this call
  // publishes.
  std::vector<BusEvent> take() {
    rms::publish("UiTestMark");
    std::vector<BusEvent> events;
    for (;;) {
      BusEvent event;
      if (queue_.receive(event.tag, event.value) != 0 || event.tag == "UiTestMark") return events;
      events.push_back(std::move(event));
    }
  }

  // The events with a tag that begins with the prefix.
  std::vector<BusEvent> take(const std::string& prefix) {
    std::vector<BusEvent> matching;
    for (BusEvent& event : take())
      if (event.tag.starts_with(prefix)) matching.push_back(std::move(event));
    return matching;
  }

 private:
  rms::QueueRef queue_;
};

class UiTest : public ::testing::Test {
 protected:
  UiTest() {
    // Local dates in a zone without daylight saving time, away from UTC.
    ::setenv("TZ", "EST5", 1);
    ::tzset();
    // Decrypted copies go below the test's own folder, whichever of the two
    // places the program takes.
    for (const char* variable : kPlaceVariables) ::setenv(variable, temp_.path().c_str(), 1);
  }

  ~UiTest() override {
    app_.reset();
    std::filesystem::current_path(startDirectory_);
    for (std::size_t index = 0; index < kPlaceVariables.size(); ++index)
      if (startPlaces_[index])
        ::setenv(kPlaceVariables[index], startPlaces_[index]->c_str(), 1);
      else
        ::unsetenv(kPlaceVariables[index]);
  }

  void start() { app_ = std::make_unique<VeltApp>(home()); }

  // Starts and waits until the home folder is shown.
  void start_and_open_home(int expectedRows = 0) {
    start();
    ASSERT_TRUE(wait_for_log("Opening " + std::filesystem::canonical(home()).string())) << log_text();
    ASSERT_TRUE(wait_until([&] { return file_rows() == expectedRows; })) << log_text();
  }

  VeltDlg& dialog() const { return app_->dialog(); }
  ServiceContext& context() const { return app_->context(); }
  const FileViewModel& file_model() const { return dialog().fileView().model(); }
  int file_rows() const { return file_model().rowCount(); }

  // The texts of a file view column, top to bottom.
  std::vector<std::string> column_texts(int column) const {
    std::vector<std::string> texts;
    for (int row = 0; row < file_rows(); ++row)
      texts.push_back(file_model().index(row, column).data().toString().toStdString());
    return texts;
  }

  std::vector<std::string> keypic_names() const {
    std::vector<std::string> names;
    for (int row = 0; row < dialog().keypicView().count(); ++row)
      names.push_back(dialog().keypicView().item(row)->text().toStdString());
    return names;
  }

  std::string log_text() const { return dialog().logPane().toPlainText().toStdString(); }

  bool wait_for_log(const std::string& text) {
    return wait_until([&] { return log_text().find(text) != std::string::npos; });
  }

  std::filesystem::path home() const { return temp_.path() / "MorvaDrive"; }

  // A drive folder below the home folder, made before the start together
  // with the home folder's own ".keypics".
  void make_drive_folder(const std::filesystem::path& relative) const {
    std::filesystem::create_directories(home() / ".keypics");
    std::filesystem::create_directories(home() / relative / ".keypics");
  }

  // Declared first: they go last, after the services have ended.
  TestApplication application_;
  TempDir temp_;
  const std::filesystem::path startDirectory_ = std::filesystem::current_path();
  static constexpr std::array<const char*, 2> kPlaceVariables{"TMPDIR", "XDG_RUNTIME_DIR"};
  const std::array<std::optional<std::string>, 2> startPlaces_{variable_value("TMPDIR"),
                                                               variable_value("XDG_RUNTIME_DIR")};
  std::unique_ptr<VeltApp> app_;
};

}  // namespace morva::test
