#pragma once

// Objects handed from one worker to another inside 64-bit events. The
// sender hands the object over and publishes the handle; the receiver takes
// the object back by its handle and owns it from then on. Until taken, the
// object belongs to this registry, so an event that is never received (its
// queue torn down at shutdown, a publish that delivered nothing) cannot leak
// its object, and a handle that names no object handed over is refused
// instead of being followed.

#include <fmt/format.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace morva {

template <typename Object>
class OwnedHandles {
 public:
  // Keeps the object and returns its handle: the object's address.
  std::int64_t hand_over(std::unique_ptr<Object> object) {
    const auto handle = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(object.get()));
    std::lock_guard lock(mutex_);
    objects_.emplace(handle, std::move(object));
    return handle;
  }

  // Gives the object of a handle back to the caller. Throws
  // std::invalid_argument when no object was handed over under it, or when
  // it was taken before.
  std::unique_ptr<Object> take(std::int64_t handle) {
    std::lock_guard lock(mutex_);
    const auto entry = objects_.find(handle);
    if (entry == objects_.end())
      throw std::invalid_argument(fmt::format("no picture is waiting under the handle {:#x}", handle));
    std::unique_ptr<Object> object = std::move(entry->second);
    objects_.erase(entry);
    return object;
  }

  // Objects handed over and not taken yet.
  std::size_t waiting() const {
    std::lock_guard lock(mutex_);
    return objects_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::int64_t, std::unique_ptr<Object>> objects_;
};

}  // namespace morva
