// Room for a whole picture's pixels in huge pages where the system allows them.
#pragma once

#include <cstdint>
#include <vector>

namespace morva::imaging {

// Reserves `size` bytes in an empty vector. The harvest reads the pixels at random all over
// the buffer: huge pages spare it most address-translation misses, and the decoder most page
// faults. Where huge pages are not to be had this is a plain reserve.
void reserveInHugePages(std::vector<std::uint8_t>& bytes, std::size_t size);

}  // namespace morva::imaging
