// Arbitrary bytes as an encrypted file, decrypted into memory under each cipher choice. A file
// that decrypts must decrypt to the same plaintext in its standard-stream form.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "engine/key_engine.h"
#include "engine/standard_streams.h"
#include "fuzz/fixed_key_decryption.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/scratch_directory.h"

namespace {

using namespace morva;

// The nonce text as it stands, the rest as one base64 line, then the end-of-data marker.
std::string streamForm(std::string_view file, std::size_t nonceChars) {
  return std::string(file.substr(0, nonceChars)) + "\n" + base64Encode(file.substr(nonceChars)) + "\n" +
         KeyEngine::kDefaultEndMarker + "\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  static const std::string path = (fuzz::scratchDirectory() / "encrypted").string();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    fuzz::require(static_cast<bool>(out.flush()), "the input file is written");
  }
  for (const auto& cipher : fuzz::kCipherChoices) {
    const auto plaintext = fuzz::decryptFile(cipher, path);
    if (!plaintext) continue;
    fuzz::require(plaintext->size() + cipher.fileOverhead == file.size(),
                  "the plaintext is the file less its nonce text and tags");
    fuzz::require(fuzz::decryptStream(cipher, streamForm(file, cipher.nonceChars)) == plaintext,
                  "the standard-stream form decrypts to the same plaintext");
  }
  return 0;
}
