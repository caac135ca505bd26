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

}  // namespace morva
