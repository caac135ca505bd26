#include "engine/aead_layer.h"

#include <cryptopp/aes.h>
#include <cryptopp/chachapoly.h>
#include <cryptopp/gcm.h>

#include <cstring>
#include <stdexcept>

namespace morva {
namespace {

template <typename Cipher>
std::unique_ptr<CryptoPP::AuthenticatedSymmetricCipher> keyed(std::span<const std::uint8_t> key,
                                                              std::span<const std::uint8_t> iv) {
  auto cipher = std::make_unique<Cipher>();
  try {
    cipher->SetKeyWithIV(key.data(), key.size(), iv.data(), iv.size());
  } catch (const CryptoPP::InvalidArgument& e) {
    // The library's own message names the cipher and the refused key length.
    throw std::invalid_argument(e.what());
  }
  return cipher;
}

std::unique_ptr<CryptoPP::AuthenticatedSymmetricCipher> makeCipher(Aead aead, bool sealing,
                                                                   std::span<const std::uint8_t> key,
                                                                   std::span<const std::uint8_t> iv) {
  if (aead == Aead::AesGcm) {
    return sealing ? keyed<CryptoPP::GCM<CryptoPP::AES>::Encryption>(key, iv)
                   : keyed<CryptoPP::GCM<CryptoPP::AES>::Decryption>(key, iv);
  }
  return sealing ? keyed<CryptoPP::XChaCha20Poly1305::Encryption>(key, iv)
                 : keyed<CryptoPP::XChaCha20Poly1305::Decryption>(key, iv);
}

}  // namespace

SealingSink::SealingSink(Aead aead, std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv, ByteSink& next)
    : cipher_(makeCipher(aead, true, key, iv)), next_(next) {}

SealingSink::~SealingSink() = default;

void SealingSink::write(const std::uint8_t* data, std::size_t size) {
  if (buffer_.size() < size) buffer_.resize(size);
  cipher_->ProcessData(buffer_.data(), data, size);
  next_.write(buffer_.data(), size);
}

void SealingSink::finish() {
  std::uint8_t tag[kTagBytes];
  cipher_->TruncatedFinal(tag, kTagBytes);
  next_.write(tag, kTagBytes);
}

OpeningSink::OpeningSink(Aead aead, std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv, ByteSink& next)
    : cipher_(makeCipher(aead, false, key, iv)), next_(next) {}

OpeningSink::~OpeningSink() = default;

void OpeningSink::decrypt(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  if (buffer_.size() < size) buffer_.resize(size);
  cipher_->ProcessData(buffer_.data(), data, size);
  next_.write(buffer_.data(), size);
}

void OpeningSink::write(const std::uint8_t* data, std::size_t size) {
  if (size >= kTagBytes) {
    // Everything held so far and all but the last 16 new bytes are ciphertext.
    decrypt(held_, heldCount_);
    decrypt(data, size - kTagBytes);
    std::memcpy(held_, data + size - kTagBytes, kTagBytes);
    heldCount_ = kTagBytes;
    return;
  }
  std::uint8_t joined[2 * kTagBytes];
  std::memcpy(joined, held_, heldCount_);
  std::memcpy(joined + heldCount_, data, size);
  const std::size_t total = heldCount_ + size;
  const std::size_t release = total > kTagBytes ? total - kTagBytes : 0;
  decrypt(joined, release);
  heldCount_ = total - release;
  std::memcpy(held_, joined + release, heldCount_);
}

void OpeningSink::finish() {
  if (heldCount_ < kTagBytes) throw std::invalid_argument(kInvalidFileMessage);
  if (!cipher_->TruncatedVerify(held_, kTagBytes)) throw std::runtime_error(kTagMismatchMessage);
}

}  // namespace morva
