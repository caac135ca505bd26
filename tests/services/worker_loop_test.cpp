/*
 * Tests run_worker_loop, which a jthread runs on a bus queue: each published request goes to a
 * handler through a RequestReader, and any failure goes to the reporter from log_failure_with,
 * which writes a log line. The first test shows that a failing request is reported and the next
 * one is still handled. The second shows that closing the queue ends a request that is waiting for
 * its second part.
 */
#include "services/worker_loop.h"

#include <gmock/gmock.h>

#include <stdexcept>
#include <thread>

#include "bus/queue.h"
#include "services/service_log.h"
#include "services_fixture.h"

namespace morva::test {
namespace {

using ::testing::ElementsAre;

TEST_F(ServicesTest, AWorkerReportsEveryFailureAndHandlesTheNextRequest) {
  start();
  rms::QueueRef queue(rms::create_queue("Probe*"));
  std::jthread worker([&](std::stop_token stop) {
    run_worker_loop(
        stop, queue,
        [](RequestReader& reader) {
          const std::string request = reader.text();
          if (request == "standard") throw std::runtime_error("broken request");
          // Throwing a value that is not an exception makes the reporter fall back to its "unknown
          // failure" text, as the expected lines below show.
          if (request == "other") throw 42;
          publish_log("handled " + request);
        },
        log_failure_with("ERROR: "));
  });

  for (const char* request : {"standard", "other", "fine"}) rms::publish("Probe", request);
  ASSERT_TRUE(window_->wait_for_log_line("handled fine"));
  std::vector<std::string> reports;
  for (const std::string& line : window_->log_lines())
    if (line.find("AutoLOG") == std::string::npos) reports.push_back(line);
  EXPECT_THAT(reports, ElementsAre(log_pane_line("ERROR: broken request"), log_pane_line("ERROR: unknown failure"),
                                   log_pane_line("handled fine")));

  worker.request_stop();
  // Closing the queue, which by itself ends the loop as the next test shows, makes sure that join
  // returns.
  rms::close(queue);
  worker.join();
}

TEST_F(ServicesTest, ARequestCutShortByClosingIsDropped) {
  start();
  rms::QueueRef queue(rms::create_queue("Pair*"));
  std::atomic<bool> firstRead = false;
  std::atomic<bool> handled = false;
  std::jthread worker([&](std::stop_token stop) {
    run_worker_loop(
        stop, queue,
        [&](RequestReader& reader) {
          reader.text();
          firstRead = true;
          // Only text was published, so this read waits for a part that never comes until the
          // queue is closed, and handled stays false.
          reader.int64();
          handled = true;
        },
        log_failure_with("ERROR: "));
  });
  rms::publish("PairSrc", "only half");
  ASSERT_TRUE(eventually([&] { return firstRead.load(); }));
  rms::close(queue);
  worker.join();  // no stop request: the closed queue alone ends the loop
  EXPECT_FALSE(handled);
}

}  // namespace
}  // namespace morva::test
