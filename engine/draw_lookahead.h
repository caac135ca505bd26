// The draw generator's outputs a fixed distance ahead of the harvest, so that the pixels the
// coming draws will most likely read are already on their way from memory: the harvest reads
// at random all over a picture far larger than the caches. A hint only; it changes no draw.
#pragma once

#include <string.h>

#include <cstdint>
#include <pcg_random.hpp>
#include <type_traits>

namespace morva {

class DrawLookahead {
 public:
  static constexpr std::uint64_t kDistance = 16;

  DrawLookahead() = default;
  DrawLookahead(const DrawLookahead&) = default;
  DrawLookahead& operator=(const DrawLookahead&) = default;
  // As secret as the generator it copies.
  ~DrawLookahead() {
    static_assert(std::is_trivially_copyable_v<pcg32>);
    ::explicit_bzero(static_cast<void*>(&ahead_), sizeof ahead_);
  }

  void start(const pcg32& generator) {
    ahead_ = generator;
    ahead_.advance(kDistance);
  }
  // The output the generator will give kDistance outputs from now; call once per output drawn.
  std::uint32_t next() { return ahead_(); }

 private:
  pcg32 ahead_;
};

}  // namespace morva
