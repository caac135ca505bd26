// Looks at the memory a test gives back to the heap: while a watch is on,
// every block released through operator delete is searched for a pattern
// just before it is freed. A block that still holds the pattern then is one
// that left a secret behind. The program linking this replaces the global
// operator new and delete (by malloc and free). One watch at a time.
#pragma once

#include <cstddef>
#include <string_view>

namespace morva::test {

class ReleasedBlockWatch {
 public:
  // At most 256 bytes of pattern.
  explicit ReleasedBlockWatch(std::string_view pattern);
  ~ReleasedBlockWatch();
  ReleasedBlockWatch(const ReleasedBlockWatch&) = delete;
  ReleasedBlockWatch& operator=(const ReleasedBlockWatch&) = delete;

  // How many blocks released since the watch began held the pattern.
  std::size_t blocksHoldingPattern() const;
};

}  // namespace morva::test
