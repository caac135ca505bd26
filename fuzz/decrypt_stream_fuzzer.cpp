// Arbitrary bytes as the standard-stream form of an encrypted file (nonce text, base64 lines,
// end-of-data marker), read from standard input and decrypted into memory under each cipher.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fixed_key_decryption.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view lines(reinterpret_cast<const char*>(data), size);
  for (const auto& cipher : morva::fuzz::kCipherChoices) morva::fuzz::decryptStream(cipher, lines);
  return 0;
}
