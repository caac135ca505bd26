// One authenticated-encryption layer as a byte sink: AES-GCM (12-byte IV)
// or XChaCha20-Poly1305 (24-byte nonce), both with full 16-byte tags and no
// associated data. Layers chain: a sealing or opening sink writes its output
// into the next sink.
#pragma once

#include <openssl/types.h>

#include <cstdint>
#include <span>
#include <vector>

#include "engine/byte_stream.h"
#include "engine/secret_bytes.h"

namespace morva {

inline constexpr const char* kTagMismatchMessage = "HashVerificationFilter: message hash or MAC not valid";
inline constexpr const char* kInvalidFileMessage = "Attempting to decrypt invalid file!";
inline constexpr std::size_t kTagBytes = 16;

enum class Aead { AesGcm, XChaCha20Poly1305 };

// The keyed cipher of one layer in one direction. Refuses a key of the wrong
// size with "<cipher>: <bytes> is not a valid key length"; its state, key
// schedule included, is wiped when it ends.
class AeadCipher {
 public:
  AeadCipher(Aead aead, bool sealing, std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv);
  ~AeadCipher();
  AeadCipher(const AeadCipher&) = delete;
  AeadCipher& operator=(const AeadCipher&) = delete;

  void process(std::uint8_t* out, const std::uint8_t* in, std::size_t size);
  void tag(std::uint8_t (&tag)[kTagBytes]);           // sealing: after the last process()
  bool verify(const std::uint8_t (&tag)[kTagBytes]);  // opening: after the last process()

 private:
  EVP_CIPHER_CTX* context_;
};

// Encrypts what is written into `next`; finish() appends the tag.
class SealingSink final : public ByteSink {
 public:
  SealingSink(Aead aead, std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv, ByteSink& next);
  using ByteSink::write;
  void write(const std::uint8_t* data, std::size_t size) override;
  void finish();

 private:
  AeadCipher cipher_;
  ByteSink& next_;
  std::vector<std::uint8_t> buffer_;
};

// Decrypts what is written, holding back the last 16 bytes; finish() checks
// them as the tag and throws the tag-mismatch message when they do not verify.
// Output passed on before finish() is unauthenticated: the caller discards it
// unless finish() returns.
class OpeningSink final : public ByteSink {
 public:
  OpeningSink(Aead aead, std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv, ByteSink& next);
  using ByteSink::write;
  void write(const std::uint8_t* data, std::size_t size) override;
  void finish();

 private:
  void decrypt(const std::uint8_t* data, std::size_t size);

  AeadCipher cipher_;
  ByteSink& next_;
  WipedBytes buffer_;  // plaintext
  std::uint8_t held_[kTagBytes] = {};
  std::size_t heldCount_ = 0;
};

}  // namespace morva
