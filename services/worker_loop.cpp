/*
 * Every RequestReader call turns a closed queue into RequestAbandoned, and run_worker_loop takes
 * that as the end of the worker. Any other failure that escapes a handler goes through
 * report_current_failure, and the loop goes on.
 */
#include "services/worker_loop.h"

#include <exception>
#include <utility>

#include "services/service_log.h"

namespace morva {

std::string RequestReader::text() {
  std::string text;
  if (queue_.receive_text(text) == rms::QueueClosed) throw RequestAbandoned{};
  return text;
}

std::int64_t RequestReader::int64() {
  // A closed queue reads as 0, like an event without data: ask the queue.
  const std::int64_t value = queue_.receive_int64();
  if (!queue_.open()) throw RequestAbandoned{};
  return value;
}

std::int32_t RequestReader::int32() {
  std::string unusedTag;
  std::int32_t value = 0;
  if (queue_.receive_fields(unusedTag, value, rms::FieldInteger) == rms::QueueClosed) throw RequestAbandoned{};
  return value;
}

std::string RequestReader::tag() {
  std::string tag;
  std::int32_t unusedValue = 0;
  if (queue_.receive_fields(tag, unusedValue, rms::FieldTag) == rms::QueueClosed) throw RequestAbandoned{};
  return tag;
}

ReceivedEvent RequestReader::event() {
  ReceivedEvent event;
  if (queue_.receive(event.tag, event.value) == rms::QueueClosed) throw RequestAbandoned{};
  return event;
}

RequestHandler text_pair_handler(TextPairHandler handle) {
  return [handle = std::move(handle)](RequestReader& reader) {
    // Named locals fix the order of the two receives; as two arguments of one call their order
    // would be unspecified.
    const std::string first = reader.text();
    const std::string second = reader.text();
    handle(first, second);
  };
}

FailureReport log_failure_with(std::string prefix) {
  return [prefix = std::move(prefix)](std::string_view message) { publish_log(prefix + std::string(message)); };
}

namespace {

void report_safely(const FailureReport& report, std::string_view message) noexcept {
  try {
    report(message);
  } catch (...) {
    // Nowhere left to report to; the worker carries on regardless.
  }
}

}  // namespace

void report_current_failure(const FailureReport& report) noexcept {
  try {
    // Rethrowing the exception in flight recovers its type. Outside a catch clause there is none
    // to rethrow, and the program terminates.
    throw;
  } catch (const std::exception& error) {
    report_safely(report, error.what());
  } catch (...) {
    report_safely(report, "unknown failure");
  }
}

void run_worker_loop(std::stop_token stop, const rms::QueueRef& queue, const RequestHandler& handle,
                     const FailureReport& report) {
  RequestReader reader(queue);
  while (!stop.stop_requested()) {
    try {
      queue.wait_available();
      // The queue is checked after the wait, so a close seen there ends the loop before a handler
      // starts a request.
      if (!queue.open()) return;
      handle(reader);
    } catch (const RequestAbandoned&) {
      return;
    } catch (...) {
      report_current_failure(report);
    }
  }
}

}  // namespace morva
