// The pixel numbers drawn in one harvest: a bitmap over the draw range with
// a count, cleared (not reallocated) between harvests.
#pragma once

#include <cstdint>
#include <vector>

namespace morva {

class DrawnSet {
 public:
  // Empties the set and makes room for numbers 0..highest.
  void reset(std::uint32_t highest) {
    words_.assign((static_cast<std::size_t>(highest) >> 6) + 1, 0);
    size_ = 0;
  }

  // False when the number was already drawn.
  bool insert(std::uint32_t number) {
    std::uint64_t& word = words_[number >> 6];
    const std::uint64_t bit = std::uint64_t{1} << (number & 63);
    if (word & bit) return false;
    word |= bit;
    ++size_;
    return true;
  }

  bool contains(std::uint32_t number) const {
    return number >> 6 < words_.size() && (words_[number >> 6] >> (number & 63) & 1) != 0;
  }
  std::uint64_t size() const { return size_; }

 private:
  std::vector<std::uint64_t> words_;
  std::uint64_t size_ = 0;
};

}  // namespace morva
