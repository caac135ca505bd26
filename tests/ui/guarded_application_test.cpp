// Qt does not support an exception that unwinds through its event loop: the
// window's application object stops one at the delivery of its event,
// reports it, and the loop goes on.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <stdexcept>
#include <string>

#include "ui/window/guarded_application.h"

namespace morva::test {
namespace {

TEST(GuardedApplication, StopsWhatATimerOrAQueuedCallLetsThroughAndReportsIt) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "ui_tests";
  char* argv[] = {name, nullptr};
  GuardedApplication application(argc, argv);
  QObject owner;
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, &owner, [] { throw std::runtime_error("from a timer"); });
  timer.start(1);
  QMetaObject::invokeMethod(&owner, [] { throw std::logic_error("from a queued call"); }, Qt::QueuedConnection);
  QMetaObject::invokeMethod(&owner, [] { throw 42; }, Qt::QueuedConnection);
  bool wentOn = false;
  QEventLoop loop;
  QTimer::singleShot(50, &loop, [&] {
    wentOn = true;
    loop.quit();
  });

  testing::internal::CaptureStderr();
  loop.exec();
  const std::string reported = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(wentOn);
  for (const char* what :
       {"ERROR: the handler of a Timer event for a QTimer let an exception through: from a timer",
        "ERROR: the handler of a MetaCall event for a QObject let an exception through: from a queued call",
        "ERROR: the handler of a MetaCall event for a QObject let an exception through: an exception that is no "
        "standard error"})
    EXPECT_NE(reported.find(what), std::string::npos) << what << "\n" << reported;
}

}  // namespace
}  // namespace morva::test
