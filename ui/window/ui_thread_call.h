#pragma once

// Runs a function on the thread of a Qt object and returns its result to
// the caller: directly when the caller is on that thread, otherwise through
// a blocking queued call, the caller waiting while the object's thread runs
// it from its event loop. An exception that the function throws reaches the
// caller, never the event loop.
//
// The object's thread must not wait for the calling thread, or both wait
// for ever.

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace morva {

template <typename Function>
std::invoke_result_t<Function&> call_on_thread_of(QObject* target, Function function) {
  using Result = std::invoke_result_t<Function&>;
  if (QThread::currentThread() == target->thread()) return function();

  std::exception_ptr failure;
  if constexpr (std::is_void_v<Result>) {
    QMetaObject::invokeMethod(
        target,
        [&] {
          try {
            function();
          } catch (...) {
            failure = std::current_exception();
          }
        },
        Qt::BlockingQueuedConnection);
    if (failure) std::rethrow_exception(failure);
  } else {
    std::optional<Result> result;
    QMetaObject::invokeMethod(
        target,
        [&] {
          try {
            result.emplace(function());
          } catch (...) {
            failure = std::current_exception();
          }
        },
        Qt::BlockingQueuedConnection);
    if (failure) std::rethrow_exception(failure);
    // A call that the target's thread dropped unrun gives the empty result.
    return result ? std::move(*result) : Result{};
  }
}

// A call started on an object's thread: wait() returns once the call has
// run, or was dropped unrun with its event, and rethrows what it threw.
class StartedCall {
 public:
  StartedCall() = default;
  explicit StartedCall(std::future<void> outcome) : outcome_(std::move(outcome)) {}

  void wait() {
    if (outcome_.valid()) outcome_.get();
  }

 private:
  std::future<void> outcome_;
};

// Starts the function on the thread of a Qt object without waiting for it:
// the caller goes on with other work and waits later. Calls started on one
// object run in the order they were started, and before any later blocking
// call of call_on_thread_of.
template <typename Function>
StartedCall start_on_thread_of(QObject* target, Function function) {
  if (QThread::currentThread() == target->thread()) {
    function();
    return {};
  }
  // Settles the outcome however the call ends, also when the target's
  // thread drops the event unrun and the function goes with it.
  struct Outcome {
    std::promise<void> promise;
    bool settled = false;
    ~Outcome() {
      if (!settled) promise.set_value();
    }
  };
  auto outcome = std::make_shared<Outcome>();
  StartedCall call(outcome->promise.get_future());
  QMetaObject::invokeMethod(
      target,
      [outcome, function = std::move(function)]() mutable {
        try {
          function();
          outcome->promise.set_value();
        } catch (...) {
          outcome->promise.set_exception(std::current_exception());
        }
        outcome->settled = true;
      },
      Qt::QueuedConnection);
  return call;
}

}  // namespace morva
