/*
 * Wraps an OpenSSL cipher context as one AEAD layer and streams bytes through it into the next
 * sink. AeadCipher is keyed once, at construction: the key length picks the AES-GCM variant, or
 * libsodium derives an XChaCha20 subkey. process() then runs any number of times, followed by
 * tag() when sealing or verify() when opening. SealingSink encrypts each write straight through
 * and appends the tag on finish(). OpeningSink keeps the newest 16 bytes back, so that at finish()
 * they are the tag.
 */
#include "engine/aead_layer.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

namespace morva {
namespace {

constexpr std::size_t kXChaChaKeyBytes = 32;
constexpr std::size_t kXChaChaNonceBytes = 24;
// HChaCha20 takes the first 16 nonce bytes; the last 8 follow 4 zero bytes
// in the 12-byte nonce of ChaCha20-Poly1305.
constexpr std::size_t kHChaChaInputBytes = 16;
constexpr std::size_t kChaChaNonceBytes = 12;
constexpr std::size_t kChaChaNonceZeros = 4;
// The cipher calls count bytes in an int.
constexpr std::size_t kLargestPiece = std::size_t{1} << 30;

// Reports the oldest queued OpenSSL error and clears the rest, so a later failure shows no stale
// reason.
[[noreturn]] void throwLibraryError(const char* operation) {
  char reason[256] = "unknown error";
  if (const unsigned long code = ERR_get_error(); code != 0) ERR_error_string_n(code, reason, sizeof reason);
  ERR_clear_error();
  throw std::runtime_error(std::string(operation) + " failed: " + reason);
}

// These OpenSSL calls return 1 on success, so any result that is not positive throws.
void require(int result, const char* operation) {
  if (result <= 0) throwLibraryError(operation);
}

[[noreturn]] void refuseKeyLength(const char* cipher, std::size_t bytes) {
  throw std::invalid_argument(std::string(cipher) + ": " + std::to_string(bytes) + " is not a valid key length");
}

const EVP_CIPHER* aesGcm(std::size_t keyBytes) {
  switch (keyBytes) {
    case 16: return EVP_aes_128_gcm();
    case 24: return EVP_aes_192_gcm();
    case 32: return EVP_aes_256_gcm();
    default: refuseKeyLength("AES", keyBytes);
  }
}

void initialise(EVP_CIPHER_CTX* context, bool sealing, const EVP_CIPHER* cipher, const std::uint8_t* key,
                std::size_t ivBytes, const std::uint8_t* iv) {
  // The cipher is fixed first, without key or IV, so that the IV length can be set before the IV
  // itself is loaded by the third call.
  require(EVP_CipherInit_ex(context, cipher, nullptr, nullptr, nullptr, sealing ? 1 : 0), "Cipher set-up");
  require(EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_AEAD_SET_IVLEN, static_cast<int>(ivBytes), nullptr), "Cipher set-up");
  require(EVP_CipherInit_ex(context, nullptr, nullptr, key, iv, sealing ? 1 : 0), "Cipher keying");
}

// XChaCha20-Poly1305 is ChaCha20-Poly1305 keyed with the HChaCha20 subkey of
// the key and the first 16 nonce bytes.
void initialiseXChaCha(EVP_CIPHER_CTX* context, bool sealing, std::span<const std::uint8_t> key,
                       std::span<const std::uint8_t> nonce) {
  if (key.size() != kXChaChaKeyBytes) refuseKeyLength("XChaCha20", key.size());
  if (nonce.size() != kXChaChaNonceBytes) throw std::invalid_argument("XChaCha20: the nonce must be 24 bytes");
  // A function-local static runs sodium_init once per process; a failed start is refused on every
  // later call.
  static const bool sodiumReady = sodium_init() >= 0;
  if (!sodiumReady) throw std::runtime_error("libsodium could not be initialised");

  std::array<std::uint8_t, kChaChaNonceBytes> chachaNonce{};
  // Nonce bytes 16..23 land at positions 4..11; positions 0..3 keep the zeros of the
  // value-initialisation above.
  std::copy(nonce.begin() + kHChaChaInputBytes, nonce.end(), chachaNonce.begin() + kChaChaNonceZeros);
  std::array<std::uint8_t, crypto_core_hchacha20_OUTPUTBYTES> subkey;
  crypto_core_hchacha20(subkey.data(), nonce.data(), key.data(), nullptr);
  // The subkey is zeroed on the throwing path too.
  try {
    initialise(context, sealing, EVP_chacha20_poly1305(), subkey.data(), chachaNonce.size(), chachaNonce.data());
  } catch (...) {
    sodium_memzero(subkey.data(), subkey.size());
    throw;
  }
  sodium_memzero(subkey.data(), subkey.size());
}

}  // namespace

// The destructor does not run when the constructor throws, so the context is freed here before
// rethrowing.
AeadCipher::AeadCipher(Aead aead, bool sealing, std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv)
    : context_(EVP_CIPHER_CTX_new()) {
  if (context_ == nullptr) throw std::bad_alloc();
  try {
    if (aead == Aead::AesGcm) {
      initialise(context_, sealing, aesGcm(key.size()), key.data(), iv.size(), iv.data());
    } else {
      initialiseXChaCha(context_, sealing, key, iv);
    }
  } catch (...) {
    EVP_CIPHER_CTX_free(context_);
    throw;
  }
}

// Freeing the context cleanses the key schedule it holds.
AeadCipher::~AeadCipher() { EVP_CIPHER_CTX_free(context_); }

// Example: 3 GiB goes as three updates of 2^30 bytes, each count fitting the int. Both modes are
// stream ciphers, so out advances by exactly the bytes consumed.
void AeadCipher::process(std::uint8_t* out, const std::uint8_t* in, std::size_t size) {
  while (size > 0) {
    const std::size_t piece = std::min(size, kLargestPiece);
    int written = 0;
    require(EVP_CipherUpdate(context_, out, &written, in, static_cast<int>(piece)), "Cipher update");
    out += piece;
    in += piece;
    size -= piece;
  }
}

// Finalising adds no bytes in these modes, but it must precede the tag request.
void AeadCipher::tag(std::uint8_t (&tag)[kTagBytes]) {
  int written = 0;
  require(EVP_CipherFinal_ex(context_, tag, &written), "Cipher finish");
  require(EVP_CIPHER_CTX_ctrl(context_, EVP_CTRL_AEAD_GET_TAG, static_cast<int>(kTagBytes), tag), "Tag computation");
}

// A wrong tag makes the final call fail; its queued error is cleared and false is returned instead
// of throwing.
bool AeadCipher::verify(const std::uint8_t (&tag)[kTagBytes]) {
  std::uint8_t expected[kTagBytes];
  std::memcpy(expected, tag, kTagBytes);
  require(EVP_CIPHER_CTX_ctrl(context_, EVP_CTRL_AEAD_SET_TAG, static_cast<int>(kTagBytes), expected), "Tag setting");
  std::uint8_t none[1];
  int written = 0;
  const bool verified = EVP_CipherFinal_ex(context_, none, &written) > 0;
  ERR_clear_error();
  return verified;
}

SealingSink::SealingSink(Aead aead, std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv, ByteSink& next)
    : cipher_(aead, true, key, iv), next_(next) {}

// The buffer grows to the largest write seen and is reused afterwards.
void SealingSink::write(const std::uint8_t* data, std::size_t size) {
  if (buffer_.size() < size) buffer_.resize(size);
  cipher_.process(buffer_.data(), data, size);
  next_.write(buffer_.data(), size);
}

void SealingSink::finish() {
  std::uint8_t tag[kTagBytes];
  cipher_.tag(tag);
  next_.write(tag, kTagBytes);
}

OpeningSink::OpeningSink(Aead aead, std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv, ByteSink& next)
    : cipher_(aead, false, key, iv), next_(next) {}

void OpeningSink::decrypt(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  if (buffer_.size() < size) buffer_.resize(size);
  cipher_.process(buffer_.data(), data, size);
  next_.write(buffer_.data(), size);
}

// Example with 16 bytes held: a 20-byte write releases those 16 and the first 4 new bytes, then
// holds the last 16.
void OpeningSink::write(const std::uint8_t* data, std::size_t size) {
  if (size >= kTagBytes) {
    // Everything held so far and all but the last 16 new bytes are ciphertext.
    decrypt(held_, heldCount_);
    decrypt(data, size - kTagBytes);
    std::memcpy(held_, data + size - kTagBytes, kTagBytes);
    heldCount_ = kTagBytes;
    return;
  }
  // Example: 16 held and 5 new make 21, so the 5 oldest are decrypted and 16 stay held. With 3
  // held and 5 new, all 8 stay held.
  std::uint8_t joined[2 * kTagBytes];
  std::memcpy(joined, held_, heldCount_);
  std::memcpy(joined + heldCount_, data, size);
  const std::size_t total = heldCount_ + size;
  const std::size_t release = total > kTagBytes ? total - kTagBytes : 0;
  decrypt(joined, release);
  heldCount_ = total - release;
  std::memcpy(held_, joined + release, heldCount_);
}

// Fewer than 16 bytes in the whole stream leave no room for a tag, which is an invalid file rather
// than a mismatch.
void OpeningSink::finish() {
  if (heldCount_ < kTagBytes) throw std::invalid_argument(kInvalidFileMessage);
  if (!cipher_.verify(held_)) throw std::runtime_error(kTagMismatchMessage);
}

}  // namespace morva
