#pragma once

// A worker whose handling is not built yet: it reads each request in its
// final shape (the events by position, each with its receive form) and logs
// what it received, "<worker> received: <value>, <value>, ...".

#include "bus/queue.h"

#include <initializer_list>
#include <stop_token>
#include <string>
#include <string_view>

namespace morva {

enum class RequestField { Text, Int64, Int32, Tag };

void run_unfinished_worker(std::stop_token stop, const rms::QueueRef& queue, std::string_view worker,
                           std::initializer_list<RequestField> request, std::string_view failurePrefix);

}  // namespace morva
