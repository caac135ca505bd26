#pragma once

// The harvested key pools of the bindings, kept so that a binding's file
// operations harvest its keypic once instead of once per file. An entry
// belongs to a bound folder and to the engine's pool shape (PIN, mode, keys
// to harvest, ...): other settings or another PIN harvest into an entry of
// their own. An entry is served only while its pictures are on disk as they
// were harvested (identity, size, modification and change times), and is
// wiped when the binding expires or is replaced, when its pictures change or
// go, and when the services stop. Callable from any thread.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "engine/key_engine.h"
#include "engine/key_harvest.h"

namespace morva {

class KeyCache {
 public:
  KeyCache() = default;
  ~KeyCache();
  KeyCache(const KeyCache&) = delete;
  KeyCache& operator=(const KeyCache&) = delete;

  // Runs the engine, its arguments parsed, for a file operation under the
  // binding of `folder` that is valid until `expiry` (100-ns ticks since
  // 1970): with the kept harvest of its pool shape when its pictures are
  // unchanged, otherwise with a harvest of the pictures, which is kept when
  // they did not change while it ran. Requests for an entry being harvested
  // wait for that harvest. Keys that the engine refuses to encrypt with are
  // not kept: no binding is made with them. Returns whether the pictures
  // were harvested; throws what the engine throws.
  bool run(KeyEngine& engine, const std::string& folder, std::int64_t expiry);

  // Wipes the entries of a bound folder (its binding ended or was replaced),
  // but for the entry of the shape to keep.
  void forget_folder(std::string_view folder, const std::optional<PoolShape>& keep = std::nullopt);
  // Wipes every entry (all bindings ended); a harvest under way is not kept.
  void forget_all();
  // Wipes the entries whose binding has expired at `now` (ticks since 1970)
  // and those whose pictures changed or went.
  void sweep(std::int64_t now);
  // Sweeps every period with the time `now` gives until stop.
  void start_sweeping(std::function<std::int64_t()> now, std::chrono::milliseconds period);
  // Ends the sweeping, wipes every entry and keeps no later harvest.
  void stop();

  // The entries kept.
  std::size_t size() const;

 private:
  struct Entry;
  struct Slot {
    std::shared_ptr<const Entry> entry;  // none while harvesting
    std::uint64_t token = 0;             // tells a harvest its own slot
    std::int64_t expiry = 0;
  };
  struct Key {
    std::string folder;
    PoolShape shape;
    auto operator<=>(const Key&) const = default;
    bool operator==(const Key&) const = default;
  };

  // The engine served from a kept entry, or nothing to serve: then the
  // caller harvests, its slot reserved under the returned token.
  std::optional<std::uint64_t> serve_or_reserve(KeyEngine& engine, const Key& key, std::int64_t expiry);
  void keep(const Key& key, std::uint64_t token, std::shared_ptr<const Entry> entry);

  mutable std::mutex mutex_;
  std::condition_variable harvested_;
  std::map<Key, Slot> slots_;
  std::uint64_t lastToken_ = 0;
  bool stopped_ = false;
  // Last, so that it ends before the entries go.
  std::jthread sweeper_;
};

}  // namespace morva
