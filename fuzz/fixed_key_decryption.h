// Decryption by a key engine given one fixed 256-bit key with "-k", so that every cipher choice
// can open what the seed files were encrypted with.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace morva::fuzz {

// The key of the seed files, as "-k" takes it.
inline constexpr const char* kFixedKey = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

struct CipherChoice {
  const char* text;          // what "-c" takes
  std::size_t nonceChars;    // the nonce text that leads the file form
  std::size_t fileOverhead;  // bytes the file form adds to the plaintext
};

inline constexpr std::array<CipherChoice, 3> kCipherChoices{{{"a", 32, 48}, {"x", 48, 64}, {"ax", 48, 112}}};

// Decrypts the file at `path` into memory ("-f_").
std::optional<std::string> decryptFile(const CipherChoice& cipher, const std::string& path);

// Decrypts the standard-stream form ("-0_") read from `lines` in place of standard input.
std::optional<std::string> decryptStream(const CipherChoice& cipher, std::string_view lines);

}  // namespace morva::fuzz
