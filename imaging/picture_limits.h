// Size limits shared by the JPEG and PNG decoders.
#pragma once

#include <cstdint>

namespace morva::imaging {

// Widest and tallest picture decoded, in pixels: the JPEG limit, applied to PNG as well, so no
// keypic needs more than 3 GiB of RGB bytes.
inline constexpr std::uint32_t kMaxPictureSide = 32768;

}  // namespace morva::imaging
