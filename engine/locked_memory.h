// Memory for key material: pages of its own, locked into RAM so that it
// never reaches swap, left out of core dumps, and wiped before it is given
// back. Locking stops at RLIMIT_MEMLOCK: memory beyond it is still
// dump-excluded and wiped, but may be swapped out, which is reported once.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace morva {

// Whole pages for `bytes` (at least one). Throws std::bad_alloc.
void* allocateLockedPages(std::size_t bytes);
// Wipes, unlocks and gives back what allocateLockedPages gave for `bytes`.
void freeLockedPages(void* memory, std::size_t bytes) noexcept;

// Told once, with a sentence for the user, the first time memory could not
// be locked; at once when that happened before the report was set.
void setLockShortfallReport(std::function<void(const std::string&)> report);

}  // namespace morva
