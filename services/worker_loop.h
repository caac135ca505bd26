#pragma once

// The loop that every worker runs over its queue.
//
// Each turn waits until the queue holds an event, then hands a reader over
// the queue to the worker's handler, which receives the events of one
// request by position and carries the request out. The loop ends when stop
// is requested or the queue is closed, also when it closes in the middle of
// a request of several events: that request is dropped unfinished.
//
// No failure ends a worker: whatever the handler lets escape is reported
// (normally as a "Log" event) and the loop goes on with the next request.
// A handler therefore receives every event of its request before it acts,
// so that a failure never leaves part of a request in the queue.

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "bus/queue.h"

namespace morva {

// One received event: its tag and its value.
struct ReceivedEvent {
  std::string tag;
  rms::Value value;
};

// Receives the events of one request from a queue. Each call blocks until
// the next event arrives; when the queue is closed instead, the call ends the
// request by throwing RequestAbandoned, which the worker loop catches.
class RequestReader {
 public:
  explicit RequestReader(const rms::QueueRef& queue) : queue_(queue) {}

  // The data as text, whatever its type.
  std::string text();
  // The first 8 bytes of the data as a signed integer.
  std::int64_t int64();
  // The first 4 bytes of the data as a signed integer.
  std::int32_t int32();
  // The tag only; the data is dropped.
  std::string tag();
  // The tag and the typed value.
  ReceivedEvent event();

 private:
  const rms::QueueRef& queue_;
};

// Thrown by RequestReader when the queue closes. Not a std::exception, so
// that a handler's own catches of standard errors let it pass.
struct RequestAbandoned {};

using RequestHandler = std::function<void(RequestReader&)>;

// A handler for requests of two texts, such as a source and a destination:
// both are received, first one first, then handed to `handle`.
using TextPairHandler = std::function<void(const std::string& first, const std::string& second)>;
RequestHandler text_pair_handler(TextPairHandler handle);

// Reports a failure's message; what it throws is dropped.
using FailureReport = std::function<void(std::string_view message)>;

// Reports the failure being handled, inside a catch clause: a standard
// exception by its message, anything else as "unknown failure". What the
// report throws is dropped.
void report_current_failure(const FailureReport& report) noexcept;

// A FailureReport that publishes "Log" with the prefix followed by the
// message, such as "ERROR: " or "Exception-causing error: ".
FailureReport log_failure_with(std::string prefix);

// Runs the worker loop until stop is requested or the queue is closed or
// gone. A default-constructed stop token never stops: the loop then runs
// until its queue closes.
void run_worker_loop(std::stop_token stop, const rms::QueueRef& queue, const RequestHandler& handle,
                     const FailureReport& report);

}  // namespace morva
