/*
 * A 64-slot direct-mapped cache: each tag hashes to one slot that remember overwrites, and find
 * trusts a slot only while its generation equals the cache's, so forget_all voids every slot at
 * once.
 */
#include "bus/accept_cache.h"

#include <algorithm>

namespace rms {

std::size_t AcceptCache::place(std::string_view tag) {
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (const char c : tag) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return hash % Entries;
}

const QueueSet* AcceptCache::find(std::string_view tag) const {
  if (tag.size() > MaxTagBytes) return nullptr;
  const Entry& entry = entries_[place(tag)];
  // Length and bytes are compared too, as different tags can share a slot.
  if (entry.generation != generation_ || std::string_view(entry.tag.data(), entry.length) != tag) return nullptr;
  return &entry.accepting;
}

void AcceptCache::remember(std::string_view tag, const QueueSet& accepting) {
  if (tag.size() > MaxTagBytes) return;
  Entry& entry = entries_[place(tag)];
  entry.generation = generation_;
  entry.length = tag.size();
  std::copy(tag.begin(), tag.end(), entry.tag.begin());
  entry.accepting = accepting;
}

AcceptCache& accept_cache() {
  static AcceptCache cache;
  return cache;
}

}  // namespace rms
