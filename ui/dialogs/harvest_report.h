#pragma once

// The Entropy Explorer's report on a harvest: how many keys were reaped out
// of how many the keypic allows, the statistics of the key pool and the
// selected key. The dialog always harvests 256-bit keys.

#include <cstdint>
#include <string>
#include <vector>

namespace morva {

class KeyEngine;

// The number in decimal with a comma between every group of three digits,
// counted from the right, whatever the locale: 262144 -> "262,144".
std::string comma_grouped(std::uint64_t number);

// The report lines, each ending in a line feed, for an engine after a
// normal run: the figures, the selected key on a line of its own, and for a
// pool that the engine refuses to encrypt with, the reason.
std::vector<std::string> harvest_report(const KeyEngine& engine);

}  // namespace morva
