#pragma once

// Settings of the whole process that the window writes whole from its own
// thread and the workers read without a lock.

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace morva {

struct ServiceContext;

// Number of keys harvested for each file operation: 1024 at start; the
// window sets 1024, 2048, 3072, 4096, or 0 for all the keypic allows.
extern std::atomic<std::int32_t> keyPoolSize;

// Number of keypics on the keypic clipboard, for the window's menu. Never
// waits for a worker.
std::size_t keypic_clipboard_size(const ServiceContext& context);

}  // namespace morva
