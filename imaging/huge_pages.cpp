#include "imaging/huge_pages.h"

#include <sys/mman.h>

namespace morva::imaging {

namespace {

[[maybe_unused]] constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;

}  // namespace

void reserveInHugePages(std::vector<std::uint8_t>& bytes, std::size_t size) {
  bytes.reserve(size);
#ifdef MADV_HUGEPAGE
  // Only whole huge pages inside the block can be backed by one; the advice must come before
  // the first write, and failing to take it changes nothing.
  const auto begin = reinterpret_cast<std::uintptr_t>(bytes.data());
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (begin + size) & ~(kHugePage - 1);
  if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#endif
}

}  // namespace morva::imaging
