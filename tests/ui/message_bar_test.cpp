/*
 * Tests the window's message bar on its own and through the services. MessageBarTest puts a bare
 * MessageBar in a plain window. It checks how the messages of one group merge into a counted
 * message with details, how a pause starts a group anew, and how a one-shot action button behaves.
 * Refusals runs the whole window: it sends keypic additions and encryptions that fail, then waits
 * for the bar's text, action, details and log lines. It restores the keyPoolSize setting it
 * changes.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <filesystem>
#include <functional>
#include <string>

#include "bus/queue.h"
#include "services/bindings.h"
#include "services/settings.h"
#include "services/utc_text.h"
#include "test_pictures.h"
#include "ui/dragdrop/velt_drop_target.h"
#include "ui/window/message_bar.h"
#include "ui_fixture.h"

namespace morva::test {
namespace {

namespace fs = std::filesystem;

class MessageBarTest : public ::testing::Test {
 protected:
  TestApplication application_;
  QWidget window_;
  // The bar is parented to window_, so the window deletes it. application_ is declared first, so
  // it exists before any widget is built and is destroyed after all of them.
  MessageBar& bar_ = *new MessageBar(&window_);
};

TEST_F(MessageBarTest, MessagesOfOneGroupBecomeOneWithACountAndDetails) {
  window_.show();
  bar_.addToGroup("encrypt", "a.txt could not be encrypted", "%1 files could not be encrypted", "a.txt: full",
                  MessageLevel::Warning);
  // A single message shows its own text with no details button; the counted form takes over from
  // the group's second message.
  EXPECT_EQ(bar_.text(), "a.txt could not be encrypted");
  EXPECT_FALSE(bar_.detailsButton().isVisible());
  for (const char* detail : {"b.txt: full", "c.txt: gone"})
    bar_.addToGroup("encrypt", "one", "%1 files could not be encrypted", detail, MessageLevel::Error);
  // The later messages' own text "one" is never shown: once counted, %1 in the plural text gets
  // the count, 3, and each message's detail is kept in order.
  EXPECT_EQ(bar_.text(), "3 files could not be encrypted");
  EXPECT_EQ(bar_.details(), (QStringList{"a.txt: full", "b.txt: full", "c.txt: gone"}));
  // The level becomes Error, the level the later messages gave.
  EXPECT_EQ(bar_.level(), MessageLevel::Error);
  EXPECT_TRUE(bar_.detailsButton().isVisible());
  bar_.detailsButton().click();
  auto* details = window_.findChild<QDialog*>("messageDetails");
  ASSERT_NE(details, nullptr);
  EXPECT_TRUE(details->isVisible());
  // The details window is not modal, so the main window stays usable while it is open.
  EXPECT_FALSE(details->isModal());

  // The same group after a pause, another group, or the same after the bar
  // was closed, starts anew.
  QTest::qWait(MessageBar::BurstMilliseconds + 100);
  bar_.addToGroup("encrypt", "d.txt could not be encrypted", "%1 files could not be encrypted", "d.txt: full",
                  MessageLevel::Warning);
  EXPECT_EQ(bar_.text(), "d.txt could not be encrypted");
  bar_.addToGroup("keypic", "x.png was not added", "%1 pictures were not added", "x.png", MessageLevel::Warning);
  EXPECT_EQ(bar_.text(), "x.png was not added");
  bar_.closeButton().click();
  EXPECT_TRUE(bar_.text().isEmpty());
  bar_.addToGroup("keypic", "y.png was not added", "%1 pictures were not added", "y.png", MessageLevel::Warning);
  EXPECT_EQ(bar_.text(), "y.png was not added");
}

TEST_F(MessageBarTest, ItsActionRunsOnceAndHidesTheBarWithoutTakingTheFocus) {
  window_.show();
  int runs = 0;
  // MessageAction pairs a button text with a callback.
  bar_.showMessage("binding ends in 30 s", MessageLevel::Information, MessageAction{"Bind again", [&] { ++runs; }});
  EXPECT_EQ(bar_.actionButton().text(), "Bind again");
  // With ClickFocus the button takes focus only when clicked and never through Tab, so showing it
  // leaves the focus where it was.
  EXPECT_EQ(bar_.actionButton().focusPolicy(), Qt::ClickFocus);
  bar_.actionButton().click();
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(bar_.isHidden());
  bar_.showMessage("plain", MessageLevel::Information);
  // A message without an action hides the button left over from the one before.
  EXPECT_TRUE(bar_.actionButton().isHidden());
}

// Refusals of the services reach the bar in the window's words.
class Refusals : public UiTest {
 protected:
  // The setting is saved here, and the destructor puts it back, because the tests change it.
  Refusals() : savedKeyPoolSize_(keyPoolSize.load()) {}
  ~Refusals() override { keyPoolSize = savedKeyPoolSize_; }

  std::string bar_text() const { return dialog().messageBar().text().toStdString(); }

 private:
  const std::int32_t savedKeyPoolSize_;
};

TEST_F(Refusals, AKeypicRefusedAsItIsAddedIsToldWithWhatHelps) {
  const struct {
    const char* name;
    std::function<void(const fs::path&)> write;
    const char* told;
    const char* action;  // none when empty
  } cases[] = {
      // 1600 pixels give one key, fewer than the 1024 asked: all it gives fit.
      {"tiny.ppm", [](const fs::path& path) { writeNoisyPpm(path, 40, 40, 5); },
       "\u201ctiny.ppm\u201d was not added as a keypic: it has too few pixels for 1024 keys (its 1600 pixels give 1 ",
       "Harvest ALL available keys and add it"},
      {"cut.png", [](const fs::path& path) { writeFile(path, "\x89PNG\r\n\x1a\n\0\0"); },
       "\u201ccut.png\u201d was not added as a keypic: it is not a picture that can be read (", ""},
  };
  // 1024 keys are asked for, which the 40 by 40 = 1600 pixels of tiny.ppm cannot give.
  keyPoolSize = 1024;
  start_and_open_home();
  for (const auto& c : cases) {
    const fs::path picture = temp_.path() / c.name;
    c.write(picture);
    request_keypic_addition(picture.string(), fs::current_path().string());
    // rfind at position 0 tests for a prefix, since the rest of the message is not fixed.
    ASSERT_TRUE(wait_until([&] { return bar_text().rfind(c.told, 0) == 0; })) << bar_text();
    // The action button shows only for the cases that have a non-empty action text.
    EXPECT_EQ(!dialog().messageBar().actionButton().isHidden(), *c.action != '\0') << c.name;
    if (*c.action) {
      EXPECT_EQ(dialog().messageBar().actionButton().text().toStdString(), c.action);
    }
    // Its copy goes again before the next picture comes.
    EXPECT_TRUE(wait_until([&] { return !fs::exists(home() / ".keypics" / c.name); })) << c.name;
    dialog().messageBar().closeButton().click();
  }
  // The fitting setting, once taken, adds the picture after all.
  request_keypic_addition((temp_.path() / "tiny.ppm").string(), fs::current_path().string());
  ASSERT_TRUE(wait_until([&] { return !dialog().messageBar().actionButton().isHidden(); }));
  dialog().messageBar().actionButton().click();
  // The action sets keyPoolSize to 0, which is the ALL available choice.
  EXPECT_EQ(keyPoolSize.load(), 0);
  EXPECT_TRUE(wait_until([&] { return keypic_names() == std::vector<std::string>{"tiny.ppm"}; })) << log_text();
  EXPECT_NE(bar_text().find("Keys To Harvest is now ALL available keys"), std::string::npos) << bar_text();
  // The log keeps its own lines.
  EXPECT_TRUE(wait_for_log("has too few pixels for 1024 keys (its 1600 pixels give 1 lowxor keys); the keypic '"));
}

TEST_F(Refusals, ABurstOfFailedEncryptionsIsOneMessageWithTheirDetails) {
  fs::create_directories(home() / ".keypics");
  start_and_open_home();
  // A binding whose keypic is gone: every encryption fails in the engine.
  const std::string folder = fs::current_path().string();
  // The expiry is in seconds: the ticks divided by 10,000,000, plus 600, is ten minutes from now.
  bind_folder(context(), folder, "gone.ppm", "123456", ticks_since_1970(context().clock()) / 10'000'000 + 600);
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
    writeFile(temp_.path() / name, "words");
    // Each file is published as a group of its source and destination events.
    rms::publish_group({rms::Event("EncryptUnknownSrc", (temp_.path() / name).string()),
                        rms::Event("EncryptUnknownDst", folder)});
  }
  // The three failures arrive within one burst, so they merge into a single counted message.
  ASSERT_TRUE(wait_until([&] { return bar_text() == "3 files could not be encrypted"; })) << bar_text();
  const QStringList details = dialog().messageBar().details();
  ASSERT_EQ(details.size(), 3);
  for (const QString& detail : details) EXPECT_TRUE(detail.contains("File not found")) << detail.toStdString();
  EXPECT_TRUE(wait_for_log("QuorVane encrypt exception:File not found: "));
}

}  // namespace
}  // namespace morva::test
