#pragma once

// Settings of the whole process that the window writes whole from its own
// thread and the workers read without a lock.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace morva {

struct ServiceContext;

// Number of keys harvested for each file operation: 1024 at start; the
// window sets 1024, 2048, 3072, 4096, or 0 for all the keypic allows.
extern std::atomic<std::int32_t> keyPoolSize;

// The values the window offers for keyPoolSize, from the fewest keys named
// to all the keypic allows.
inline constexpr std::array<std::int32_t, 5> KeyPoolSizes{1024, 2048, 3072, 4096, 0};

// Number of keypics on the keypic clipboard, for the window's menu. Never
// waits for a worker.
std::size_t keypic_clipboard_size(const ServiceContext& context);

}  // namespace morva
