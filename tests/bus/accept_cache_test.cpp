/*
 * Tests rms::AcceptCache, which remembers a queue set (queues by page) under a tag. A lookup
 * answers only for the exact tag remembered, and forget_all empties the cache. When many tags
 * compete for its places, it may forget some but never returns one tag's set for another.
 */
#include "bus/accept_cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

rms::QueueSet queues(std::initializer_list<std::size_t> pages) {
  rms::QueueSet set;
  for (const std::size_t page : pages) set.set(page);
  return set;
}

TEST(AcceptCache, KnowsRememberedTagsUntilTheQueueListChanges) {
  const auto cache = std::make_unique<rms::AcceptCache>();
  EXPECT_EQ(cache->find("Tag"), nullptr);
  cache->remember("Tag", queues({3, 700}));
  ASSERT_NE(cache->find("Tag"), nullptr);
  EXPECT_EQ(*cache->find("Tag"), queues({3, 700}));
  for (const char* other : {"Ta", "TagX", "tag", ""}) EXPECT_EQ(cache->find(other), nullptr) << other;
  cache->forget_all();
  EXPECT_EQ(cache->find("Tag"), nullptr);
}

TEST(AcceptCache, NeverAnswersForAnotherTag) {
  const auto cache = std::make_unique<rms::AcceptCache>();
  constexpr std::size_t Tags = 500;  // far more than it holds: tags share places
  // Each tag k gets the set holding just k, so a set found under the wrong tag would not match.
  for (std::size_t k = 0; k < Tags; ++k) cache->remember("Tag" + std::to_string(k), queues({k}));
  std::size_t known = 0;
  for (std::size_t k = 0; k < Tags; ++k)
    if (const rms::QueueSet* found = cache->find("Tag" + std::to_string(k))) {
      EXPECT_EQ(*found, queues({k})) << k;
      ++known;
    }
  EXPECT_GT(known, 0u);

  const std::string longest(rms::AcceptCache::MaxTagBytes, 'L');
  cache->remember(longest, queues({1}));
  // A tag one byte over MaxTagBytes is not remembered, so its lookup finds nothing.
  cache->remember(longest + "L", queues({2}));
  EXPECT_NE(cache->find(longest), nullptr);
  EXPECT_EQ(cache->find(longest + "L"), nullptr);
}

}  // namespace
