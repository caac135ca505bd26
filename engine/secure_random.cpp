/*
 * Fills a buffer from getrandom and builds a 32-bit value out of four such bytes.
 */
#include "engine/secure_random.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

namespace morva {

void fillSecureRandom(std::span<std::uint8_t> bytes) {
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    // A call may return fewer bytes than asked, so the loop goes on from filled.
    const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      // An interrupted call is retried; any other error throws.
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    filled += static_cast<std::size_t>(got);
  }
}

std::uint32_t secureRandom32() {
  std::uint8_t bytes[4];
  fillSecureRandom(bytes);
  // The first byte is the least significant.
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

}  // namespace morva
