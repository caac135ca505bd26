// A harvested key pool as a value, so that a later run of the same pool
// shape can take it instead of harvesting the keypic again.
#pragma once

#include <compare>
#include <cstdint>
#include <utility>

#include "engine/secret_bytes.h"

namespace morva {

// What a run settled with its harvest: the pool, the keys it holds and the
// keys the pixel space allowed.
struct KeyHarvest {
  SecretBytes pool;
  std::uint64_t reap = 0;
  std::uint64_t keysPossible = 0;
};

// Every option that shapes the harvested pool, as one comparable value:
// two engines of equal shapes harvest the same pool from the same pictures.
// It holds the PIN and is wiped when it ends.
class PoolShape {
 public:
  explicit PoolShape(SecretBytes encoded) : encoded_(std::move(encoded)) {}
  auto operator<=>(const PoolShape&) const = default;
  bool operator==(const PoolShape&) const = default;

 private:
  SecretBytes encoded_;
};

}  // namespace morva
