#include "services/key_cache.h"

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <optional>
#include <utility>
#include <vector>

namespace morva {

namespace {

// What tells that a picture file is still the one harvested.
struct PictureStamp {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modified = 0;  // nanoseconds
  std::int64_t changed = 0;   // nanoseconds
  bool operator==(const PictureStamp&) const = default;
};

using PictureStamps = std::vector<PictureStamp>;

std::int64_t nanoseconds(const timespec& time) { return std::int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec; }

std::optional<PictureStamp> stamp_of(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return PictureStamp{
      path, status.st_dev, status.st_ino, status.st_size, nanoseconds(status.st_mtim), nanoseconds(status.st_ctim)};
}

// The stamps of the keypic and the extra pictures; nothing when one of them
// cannot be read.
std::optional<PictureStamps> stamps_of(const KeyEngine& engine) {
  PictureStamps stamps;
  std::vector<std::string> paths{engine.imagePath};
  paths.insert(paths.end(), engine.extraImagePaths.begin(), engine.extraImagePaths.end());
  for (const std::string& path : paths) {
    auto stamp = stamp_of(path);
    if (!stamp) return std::nullopt;
    stamps.push_back(std::move(*stamp));
  }
  return stamps;
}

bool unchanged(const PictureStamps& stamps) {
  return std::all_of(stamps.begin(), stamps.end(), [](const PictureStamp& stamp) {
    const auto now = stamp_of(stamp.path);
    return now && *now == stamp;
  });
}

}  // namespace

struct KeyCache::Entry {
  PictureStamps pictures;
  KeyHarvest harvest;
};

KeyCache::~KeyCache() { stop(); }

bool KeyCache::run(KeyEngine& engine, const std::string& folder, std::int64_t expiry) {
  const Key key{folder, engine.poolShape()};
  const std::optional<std::uint64_t> token = serve_or_reserve(engine, key, expiry);
  if (!token) return false;
  std::shared_ptr<const Entry> entry;
  try {
    // Stamped before and after: a picture that changed while it was read
    // gives a harvest that is used once and never kept.
    const auto before = stamps_of(engine);
    engine.run();
    if (const auto after = stamps_of(engine); before && after && *before == *after && !engine.weakKeysMessage())
      entry = std::make_shared<const Entry>(Entry{*after, engine.harvestTaken()});
  } catch (...) {
    keep(key, *token, nullptr);
    throw;
  }
  keep(key, *token, std::move(entry));
  return true;
}

std::optional<std::uint64_t> KeyCache::serve_or_reserve(KeyEngine& engine, const Key& key, std::int64_t expiry) {
  std::unique_lock lock(mutex_);
  while (true) {
    const auto found = slots_.find(key);
    if (found == slots_.end()) {
      slots_.emplace(key, Slot{nullptr, ++lastToken_, expiry});
      return lastToken_;
    }
    Slot& slot = found->second;
    if (!slot.entry) {  // another request is harvesting it
      harvested_.wait(lock);
      continue;
    }
    slot.expiry = std::max(slot.expiry, expiry);
    const std::shared_ptr<const Entry> entry = slot.entry;
    lock.unlock();
    if (unchanged(entry->pictures)) {
      engine.runWith(entry->harvest);
      return std::nullopt;
    }
    lock.lock();
    // A changed picture is never served: its entry goes, unless a new one took its place meanwhile.
    const auto stale = slots_.find(key);
    if (stale != slots_.end() && stale->second.entry == entry) slots_.erase(stale);
  }
}

void KeyCache::keep(const Key& key, std::uint64_t token, std::shared_ptr<const Entry> entry) {
  {
    std::lock_guard lock(mutex_);
    // The slot is gone or another's when it was forgotten during the harvest.
    const auto found = slots_.find(key);
    if (found != slots_.end() && found->second.token == token) {
      if (entry && !stopped_)
        found->second.entry = std::move(entry);
      else
        slots_.erase(found);
    }
  }
  harvested_.notify_all();
}

void KeyCache::forget_folder(std::string_view folder, const std::optional<PoolShape>& keep) {
  {
    std::lock_guard lock(mutex_);
    std::erase_if(slots_, [&](const auto& slot) { return slot.first.folder == folder && slot.first.shape != keep; });
  }
  harvested_.notify_all();
}

void KeyCache::forget_all() {
  {
    std::lock_guard lock(mutex_);
    slots_.clear();
  }
  harvested_.notify_all();
}

void KeyCache::sweep(std::int64_t now) {
  std::vector<std::pair<Key, std::shared_ptr<const Entry>>> kept;
  {
    std::lock_guard lock(mutex_);
    std::erase_if(slots_, [now](const auto& slot) { return slot.second.expiry <= now; });
    for (const auto& [key, slot] : slots_)
      if (slot.entry) kept.emplace_back(key, slot.entry);
  }
  // The pictures are looked at without the lock; an entry replaced meanwhile stays.
  std::erase_if(kept, [](const auto& item) { return unchanged(item.second->pictures); });
  {
    std::lock_guard lock(mutex_);
    for (const auto& [key, entry] : kept) {
      const auto found = slots_.find(key);
      if (found != slots_.end() && found->second.entry == entry) slots_.erase(found);
    }
  }
  harvested_.notify_all();
}

void KeyCache::start_sweeping(std::function<std::int64_t()> now, std::chrono::milliseconds period) {
  sweeper_ = std::jthread([this, now = std::move(now), period](std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any stopped;
    std::unique_lock lock(mutex);
    while (!stopped.wait_for(lock, stop, period, [] { return false; }) && !stop.stop_requested()) sweep(now());
  });
}

void KeyCache::stop() {
  sweeper_ = std::jthread();  // requests stop and joins
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    slots_.clear();
  }
  harvested_.notify_all();
}

std::size_t KeyCache::size() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(
      std::count_if(slots_.begin(), slots_.end(), [](const auto& slot) { return slot.second.entry != nullptr; }));
}

}  // namespace morva
