// Runs the services for real on a temporary home folder, with a recording
// main window and a clock the test sets. The process's current directory is
// restored afterwards; tests of one process run one after another.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "recording_main_window.h"
#include "services/main_window.h"
#include "services/service_context.h"
#include "services/utc_text.h"
#include "test_files.h"

namespace morva::test {

using namespace std::chrono_literals;

// 2024-05-01 13:00:00 UTC.
inline constexpr std::chrono::sys_seconds MayFirst13h{std::chrono::seconds(1'714'568'400)};

// Whether the condition becomes true within the timeout, polling.
template <typename Condition>
bool eventually(Condition condition, std::chrono::seconds timeout = 30s) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

class ServicesTest : public ::testing::Test {
 protected:
  ServicesTest() {
    // Far from UTC, so that a line that followed the zone would show it.
    ::setenv("TZ", "JST-9", 1);
    ::tzset();
    set_main_window(window_);
    set_time(MayFirst13h);
  }

  ~ServicesTest() override {
    context_.reset();
    set_main_window(nullptr);
    std::filesystem::current_path(startDirectory_);
  }

  // A context on the test's clock, not started.
  std::unique_ptr<ServiceContext> make_context() {
    auto context = std::make_unique<ServiceContext>();
    context->clock = [this] { return std::chrono::system_clock::time_point(Ticks(nowTicks_.load())); };
    return context;
  }

  void start() {
    context_ = make_context();
    start_services(*context_, home().string());
  }

  void set_time(std::chrono::system_clock::time_point time) { nowTicks_ = ticks_since_1970(time); }
  std::int64_t now_ticks() const { return nowTicks_.load(); }

  std::filesystem::path home() const { return temp_.path() / "MorvaDrive"; }

  // Declared first: it goes last, after the services have ended.
  TempDir temp_;
  const std::filesystem::path startDirectory_ = std::filesystem::current_path();
  std::shared_ptr<RecordingMainWindow> window_ = std::make_shared<RecordingMainWindow>();
  std::atomic<std::int64_t> nowTicks_{0};
  std::unique_ptr<ServiceContext> context_;
};

// The log pane's line for a "Log" event with the text at MayFirst13h.
inline std::string log_pane_line(const std::string& text) {
  return "2024-05-01 13:00:00 " + text + std::string(text.size() < 132 ? 132 - text.size() : 0, ' ') + "\n";
}

}  // namespace morva::test
