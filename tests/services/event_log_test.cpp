/*
 * Tests log_line formatting and the log worker. Each line starts with the event time in UTC. Text
 * from tags that begin with "Log" is padded, while other tags appear as "AutoLOG" traces only when
 * verbose; integers and doubles get fixed forms and the binding pin is masked. The worker tests
 * check that the verbose switch is read at each event, that a line the pane refuses is replaced by
 * an error line and work goes on, that lines are dropped when there is no main window, and that
 * overlong messages are cut at a character boundary.
 */
#include "services/event_log.h"

#include <gmock/gmock.h>

#include <limits>
#include <optional>

#include "bus/queue.h"
#include "services/service_log.h"
#include "services_fixture.h"

namespace morva::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Text data is padded to 132 characters; for example, "Hello" (5) gets 127 spaces and "pic.png"
// (7) gets 125, while empty data gets all 132.
const std::string Spaces132(132, ' ');

struct LineCase {
  const char* name;
  std::string tag;
  rms::Value value;
  bool verbose;
  // std::nullopt means no line is written at all.
  std::optional<std::string> line;
};

class LogLineTest : public ServicesTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LogLineTest, FormatsTheLineInUtc) {
  // Every case is formatted at the same fixed time, MayFirst13h.
  EXPECT_EQ(log_line(GetParam().tag, GetParam().value, MayFirst13h, GetParam().verbose), GetParam().line);
}

// At 200 characters, longer than the 132-character pad width, this shows that longer text is kept
// whole.
const std::string LongText(200, 'x');

// In these cases, int64 values are printed in hex with the sign before "0x", int32 values in
// decimal and doubles in their shortest form. The 11-character pin becomes six stars. "Lo" is too
// short to count as a log tag, so it shows only when verbose.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogLineTest,
    ::testing::Values(
        LineCase{"LogTextIsPadded", "Log", std::string("Hello"), false,
                 "2024-05-01 13:00:00 Hello" + std::string(127, ' ') + "\n"},
        LineCase{"AnyTagStartingWithLog", "LogX", std::string("Hi"), false, log_pane_line("Hi")},
        LineCase{"LongTextIsNotCut", "Log", LongText, false, "2024-05-01 13:00:00 " + LongText + "\n"},
        LineCase{"ShortTagIsNotALogLine", "Lo", std::string(), true,
                 "2024-05-01 13:00:00 AutoLOG: tag=Lo data=" + Spaces132 + "\n"},
        LineCase{"Int64InHex", "KeyPicBind4", std::int64_t{1714568400}, true,
                 "2024-05-01 13:00:00 AutoLOG: tag=KeyPicBind4 data=0x66323cd0\n"},
        LineCase{"NegativeInt64SignFirst", "Zz", std::int64_t{-255}, true,
                 "2024-05-01 13:00:00 AutoLOG: tag=Zz data=-0xff\n"},
        LineCase{"Int32InDecimal", "KeyPicShrinkX", std::int32_t{128}, true,
                 "2024-05-01 13:00:00 AutoLOG: tag=KeyPicShrinkX data=128\n"},
        LineCase{"DoubleShortest", "Zz", 0.1, true, "2024-05-01 13:00:00 AutoLOG: tag=Zz data=0.1\n"},
        LineCase{"BindingPinIsMasked", "KeyPicBind3", std::string("4711 123456"), true,
                 "2024-05-01 13:00:00 AutoLOG: tag=KeyPicBind3 data=******" + std::string(126, ' ') + "\n"},
        LineCase{"OtherBindingPartsAreShown", "KeyPicBind2", std::string("pic.png"), true,
                 "2024-05-01 13:00:00 AutoLOG: tag=KeyPicBind2 data=pic.png" + std::string(125, ' ') + "\n"},
        LineCase{"QuietWithoutVerbose", "KeyPicBind4", std::int64_t{1714568400}, false, std::nullopt},
        LineCase{"LoQuietWithoutVerbose", "Lo", std::string("x"), false, std::nullopt}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(ServicesTest, LogWorkerWritesLinesAndFollowsTheVerboseSwitch) {
  start();
  rms::publish("Log", "Hello");
  EXPECT_EQ(window_->wait_for_log_line("Hello"), log_pane_line("Hello"));

  rms::publish("Zz1", std::int32_t{1});
  EXPECT_TRUE(window_->wait_for_log_line("AutoLOG: tag=Zz1 data=1"));
  context_->verboseLogging = false;
  rms::publish("Zz2", std::int32_t{2});
  // A Log line is written even when not verbose, so seeing it shows that Zz2 was handled before
  // its absence is checked.
  rms::publish("Log", "quiet marker");
  ASSERT_TRUE(window_->wait_for_log_line("quiet marker"));
  context_->verboseLogging = true;
  rms::publish("Zz3", std::int32_t{3});
  EXPECT_TRUE(window_->wait_for_log_line("tag=Zz3"));
  EXPECT_THAT(window_->log_lines(), Not(::testing::Contains(HasSubstr("tag=Zz2"))));
}

TEST_F(ServicesTest, LogWorkerGoesOnWhenThePaneFails) {
  start();
  window_->refuse_log_lines_with("boom");
  rms::publish("Log", "boom");
  rms::publish("Log", "after the failure");
  EXPECT_TRUE(window_->wait_for_log_line("after the failure"));
  // The refused line is replaced by an error line, and the line after it still arrives.
  EXPECT_EQ(window_->log_lines().front(), log_pane_line("ERROR: the log pane refused a line"));
}

TEST_F(ServicesTest, LinesWithoutAMainWindowAreDropped) {
  auto context = make_context();
  // Runs without start(), with the main window cleared, so log_event has no pane to write to.
  set_main_window(nullptr);
  EXPECT_NO_THROW(log_event(*context, std::string("nobody sees this"), "Log"));
  EXPECT_TRUE(window_->log_lines().empty());
}

TEST_F(ServicesTest, OverlongMessagesAreCutAtACharacterToFitTheBus) {
  start();
  std::string message = "start";
  while (message.size() < 5000) message += "\xC3\xA9";  // é, two bytes
  publish_log(message);
  const auto line = window_->wait_for_log_line("start");
  ASSERT_TRUE(line);
  // Strips the 20-character timestamp with its space and the final newline.
  const std::string text = line->substr(20, line->size() - 21);
  EXPECT_EQ(text, message.substr(0, 4095));  // 4096 would split an é
}

}  // namespace
}  // namespace morva::test
