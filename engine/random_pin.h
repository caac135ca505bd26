// Random six-digit PINs, for surveys and as a starting suggestion.
#pragma once

#include <pcg_random.hpp>
#include <string>

namespace morva {

// A PIN generator on the default stream, seeded with one 32-bit value from
// the system's random source.
pcg32 randomPinGenerator();

// The generator's next PIN: six decimal digits with leading zeros.
std::string nextRandomPin(pcg32& generator);

}  // namespace morva
