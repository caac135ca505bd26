#include "services/service_log.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "bus/queue.h"
#include "services/event_log.h"
#include "services/main_window.h"

namespace morva {

namespace {

// The innermost batch of this thread, if any.
thread_local LogBatch* currentBatch = nullptr;

bool is_continuation_byte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

std::string_view fit_for_bus(std::string_view text) {
  if (text.size() <= rms::MaxDataBytes) return text;
  std::size_t end = rms::MaxDataBytes;
  while (end > 0 && is_continuation_byte(text[end])) --end;
  return text.substr(0, end);
}

// The line the event log would write, on the process's clock, appended by
// the caller itself. It may land ahead of lines still queued for the event
// log.
void write_past_the_bus(std::string_view text) {
  try {
    const auto line = log_line("Log", std::string(text), std::chrono::system_clock::now(), false);
    if (const auto window = main_window()) window->AppendLogLine(*line);
  } catch (const std::exception&) {
    // Not even the window takes it: standard error is the last place left.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
  }
}

}  // namespace

void publish_log(std::string_view text) {
  if (currentBatch) {
    currentBatch->lines_.emplace_back(text);
    return;
  }
  try {
    rms::publish("Log", fit_for_bus(text));
  } catch (const std::exception&) {
    // No room in the bus, or no bus any more as the program ends: the
    // message must still be seen, and a report must not fail in turn.
    write_past_the_bus(text);
  }
}

void publish_logs(std::span<const std::string> texts) {
  if (texts.empty()) return;
  std::vector<rms::Event> events;
  events.reserve(texts.size());
  for (const std::string& text : texts) events.emplace_back("Log", fit_for_bus(text));
  try {
    rms::publish_group(events);
  } catch (const std::exception&) {
    for (const std::string& text : texts) write_past_the_bus(text);
  }
}

void log_not_passed_on(std::string_view entry, std::string_view reason) {
  publish_log(fmt::format("ERROR: '{}' was not passed on: {}", entry, reason));
}

LogBatch::LogBatch() : outer_(std::exchange(currentBatch, this)) {}

LogBatch::~LogBatch() {
  currentBatch = outer_;
  try {
    if (!outer_) {
      publish_logs(lines_);
      return;
    }
    for (std::string& line : lines_) outer_->lines_.push_back(std::move(line));
  } catch (...) {
    // Nowhere left to report to; the thread carries on regardless.
  }
}

std::vector<std::string> LogBatch::take() { return std::exchange(lines_, {}); }

}  // namespace morva
