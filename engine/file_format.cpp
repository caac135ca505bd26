// Encryption and decryption of the encrypted file format. An encrypted file
// has no header: the nonce as lowercase hexadecimal text, the ciphertext, and
// the 16-byte tag. Cipher 1 is AES-GCM (16-byte nonce, the first 12 bytes
// are the IV), cipher 2 XChaCha20-Poly1305 (24-byte nonce), cipher 3 the
// AES-GCM form (its nonce text, ciphertext and tag) inside XChaCha20-Poly1305.
#include <fmt/format.h>

#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>

#include "engine/aead_layer.h"
#include "engine/file_io.h"
#include "engine/hex_text.h"
#include "engine/key_engine.h"
#include "engine/secure_random.h"
#include "engine/standard_streams.h"
#include "imaging/stopwatch.h"

namespace morva {
namespace {

constexpr std::size_t kAesNonceBytes = 16;
constexpr std::size_t kAesIvBytes = 12;
constexpr std::size_t kXChaChaNonceBytes = 24;
// Files this short hold no ciphertext at all.
constexpr std::uint64_t kSmallestEncryptedFile = 33;

void requireCipher(std::int32_t cipher) {
  if (cipher < 1 || cipher > 3) throw std::invalid_argument("No cipher selected: -c takes a, x or ax");
}

// 16 bytes for AES-GCM alone. Ciphers 2 and 3 both start the file with a 24-byte XChaCha nonce;
// the AES nonce of cipher 3 travels inside the outer layer.
std::size_t nonceBytes(std::int32_t cipher) { return cipher == 1 ? kAesNonceBytes : kXChaChaNonceBytes; }

// The second ioConfig character picks the output: 'f' means a file, '1' means lines on standard
// output, and anything else, including none, means the in-memory outputBuffer.
char outputForm(const std::string& ioConfig) { return ioConfig.size() > 1 ? ioConfig[1] : '\0'; }

// Only the first 12 of the 16 stored nonce bytes key AES-GCM.
std::span<const std::uint8_t> aesIv(std::span<const std::uint8_t> aesNonce) { return aesNonce.first(kAesIvBytes); }

// Example: a 24-byte nonce is read as 48 hex characters; a source too short to hold them is an
// invalid file.
std::vector<std::uint8_t> readNonceText(ByteSource& source, std::size_t bytes) {
  std::string text(2 * bytes, '\0');
  if (source.remaining() < text.size()) throw std::invalid_argument(kInvalidFileMessage);
  source.read(reinterpret_cast<std::uint8_t*>(text.data()), text.size());
  auto nonce = fromHexText(text);
  // Nonce text that is not hexadecimal cannot authenticate, as with a wrong
  // cipher choice, whose nonce text has another length.
  if (!nonce) throw std::runtime_error(kTagMismatchMessage);
  return std::move(*nonce);
}

// The inner message of the layered cipher: AES nonce text, then the AES-GCM
// ciphertext and tag, opened as it streams out of the outer layer. A fault
// found here is reported only by finish(), after the outer tag has verified,
// so a changed file is always reported as a tag mismatch.
class InnerMessageSink final : public ByteSink {
 public:
  InnerMessageSink(std::span<const std::uint8_t> key, ByteSink& next, std::vector<std::uint8_t>& nonce)
      : key_(key), next_(next), nonce_(nonce) {}
  using ByteSink::write;
  // The 32 characters of AES nonce text may arrive split across writes. After writes of 20 and 30
  // bytes, the second write supplies the last 12 characters and its other 18 bytes go to AES. Once
  // the nonce is found malformed, the rest is swallowed.
  void write(const std::uint8_t* data, std::size_t size) override {
    if (malformed_) return;
    if (!aes_) {
      const std::size_t take = std::min(size, 2 * kAesNonceBytes - nonceText_.size());
      nonceText_.append(reinterpret_cast<const char*>(data), take);
      data += take;
      size -= take;
      if (nonceText_.size() < 2 * kAesNonceBytes) return;
      auto nonce = fromHexText(nonceText_);
      if (!nonce) {
        malformed_ = true;
        return;
      }
      // This overwrites the engine's nonce. The outer layer has already used that nonce in its
      // constructor, so afterwards the engine holds the AES nonce.
      nonce_ = std::move(*nonce);
      aes_.emplace(Aead::AesGcm, key_, aesIv(nonce_), next_);
    }
    aes_->write(data, size);
  }
  // Called after the outer layer's finish. A message too short to hold the nonce text never built
  // an AES layer and is reported as an invalid file.
  void finish() {
    if (malformed_) throw std::runtime_error(kTagMismatchMessage);
    if (!aes_) throw std::invalid_argument(kInvalidFileMessage);
    aes_->finish();
  }

 private:
  std::span<const std::uint8_t> key_;
  ByteSink& next_;
  std::vector<std::uint8_t>& nonce_;
  std::string nonceText_;
  std::optional<OpeningSink> aes_;
  bool malformed_ = false;
};

// The standard-input text is wiped when this returns. The decoded plaintext is owned by the
// StringSource, which wipes it when destroyed.
std::unique_ptr<ByteSource> encryptionInput(char form, const std::string& path, const std::string& endMarker) {
  if (form == 'f') return std::make_unique<FileSource>(path);
  std::string text = readMarkedText(std::cin, endMarker);  // the plaintext in base64
  const ScopedTextWipe wipe(text);
  return std::make_unique<StringSource>(base64Decode(text));
}

// The encrypted file form, from a file or rebuilt from the standard-input lines.
std::unique_ptr<ByteSource> decryptionInput(char form, const std::string& path, const std::string& endMarker,
                                            std::size_t nonceChars) {
  if (form == 'f') {
    auto file = std::make_unique<FileSource>(path);
    if (file->remaining() < kSmallestEncryptedFile) throw std::invalid_argument(kInvalidFileMessage);
    return file;
  }
  // On standard input the nonce text stays as it is, and only the text after it is base64-decoded,
  // rebuilding the bytes a file would hold.
  const std::string text = readMarkedText(std::cin, endMarker);
  if (text.size() < nonceChars) throw std::out_of_range("invalid string_view position");
  return std::make_unique<StringSource>(text.substr(0, nonceChars) +
                                        base64Decode(std::string_view(text).substr(nonceChars)));
}

}  // namespace

// Example: with 256-bit keys each key is 32 bytes, so index 2 is bytes 64 to 95. An index at or
// past the last whole key throws.
std::span<const std::uint8_t> KeyEngine::poolKey(std::int64_t index) const {
  const auto keyBytes = static_cast<std::size_t>(keyBits / 8);
  const std::size_t keys = keyBytes == 0 ? 0 : pool.size() / keyBytes;
  if (index < 0 || static_cast<std::uint64_t>(index) >= keys) {
    throw std::out_of_range(fmt::format("Key index {} is outside the key pool of {} keys", index, keys));
  }
  return std::span<const std::uint8_t>(pool).subspan(static_cast<std::size_t>(index) * keyBytes, keyBytes);
}

// The outer layer of cipher 3 uses the key after keyIndex, wrapping around: keyIndex 4 with a reap
// of 5 gives 0. With a reap of 1, both layers use key 0.
std::int64_t KeyEngine::outerKeyIndex() const {
  if (reap == 0) throw std::out_of_range("The key pool is empty");
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(std::int64_t{keyIndex} + 1) % reap);
}

void KeyEngine::seal(ByteSource& plaintext, ByteSink& out, std::span<const std::uint8_t> aesNonce) {
  std::optional<SealingSink> outer;
  ByteSink* target = &out;
  // The outer layer must exist before the inner one writes into it. The AES nonce text goes out
  // first, so the opener meets it ahead of the inner ciphertext.
  if (cipher == 3) {
    outer.emplace(Aead::XChaCha20Poly1305, poolKey(outerKeyIndex()), nonce, out);
    outer->write(toHexText(aesNonce));
    target = &*outer;
  }
  // Both branches are prvalues, so the non-copyable sink is built in place. The inner layer
  // finishes first, which puts its tag inside the outer ciphertext before the outer tag is
  // appended.
  SealingSink layer = cipher == 2 ? SealingSink(Aead::XChaCha20Poly1305, poolKey(keyIndex), nonce, *target)
                                  : SealingSink(Aead::AesGcm, poolKey(keyIndex), aesIv(aesNonce), *target);
  pump(plaintext, plaintext.remaining(), layer, watch);
  layer.finish();
  if (outer) outer->finish();
}

void KeyEngine::open(ByteSource& body, ByteSink& out) {
  // The outer sink decrypts into inner, which opens the AES layer as the bytes stream. The outer
  // tag is checked before the inner one.
  if (cipher == 3) {
    InnerMessageSink inner(poolKey(keyIndex), out, nonce);
    OpeningSink outer(Aead::XChaCha20Poly1305, poolKey(outerKeyIndex()), nonce, inner);
    pump(body, body.remaining(), outer, watch);
    outer.finish();
    inner.finish();
    return;
  }
  OpeningSink layer = cipher == 2 ? OpeningSink(Aead::XChaCha20Poly1305, poolKey(keyIndex), nonce, out)
                                  : OpeningSink(Aead::AesGcm, poolKey(keyIndex), aesIv(nonce), out);
  pump(body, body.remaining(), layer, watch);
  layer.finish();
}

void KeyEngine::encrypt(const std::string& inputOverride, const std::string& outputOverride) {
  requireCipher(cipher);
  // A key given with "-key" is the caller's choice; a harvest is judged here.
  if (poolHarvested)
    if (const auto weak = weakKeysMessage()) throw std::domain_error(*weak);
  wipeText(outputBuffer);
  auto input = encryptionInput(ioConfig.empty() ? '\0' : ioConfig[0], inputOverride.empty() ? textPath : inputOverride,
                               endMarker);

  // An AES nonce is drawn for every cipher. For cipher 1 it becomes the file nonce; for the
  // others, a separate 24-byte XChaCha nonce is drawn.
  std::vector<std::uint8_t> aesNonce(kAesNonceBytes);
  fillSecureRandom(aesNonce);
  nonce.assign(nonceBytes(cipher), 0);
  if (cipher == 1) {
    nonce = aesNonce;
  } else {
    fillSecureRandom(nonce);
  }

  const imaging::Stopwatch stopwatch;
  const char form = outputForm(ioConfig);
  if (form == 'f') {
    // Commit is reached only once seal has returned. The input's modification time is copied only
    // when the input is a FileSource.
    AtomicFileWriter file(outputOverride.empty() ? outputPath : outputOverride);
    if (outputKeepsInputTime)
      if (const auto* plaintextFile = dynamic_cast<const FileSource*>(input.get()))
        file.setWriteTime(plaintextFile->modified());
    file.write(toHexText(nonce));
    seal(*input, file, aesNonce);
    encryptNanos = stopwatch.elapsedNanos();
    file.commit();
    return;
  }
  std::string body;
  StringSink sink(body);
  seal(*input, sink, aesNonce);
  encryptNanos = stopwatch.elapsedNanos();
  if (form == '1') {
    writeLine(std::cout, toHexText(nonce));
    writeLine(std::cout, base64Encode(body));
    writeLine(std::cout, endMarker);
  } else {
    outputBuffer = std::move(body);
  }
}

std::unique_ptr<ByteSource> KeyEngine::openEncrypted(const std::string& inputOverride) {
  requireCipher(cipher);
  wipeText(outputBuffer);
  const std::size_t nonceChars = 2 * nonceBytes(cipher);
  return decryptionInput(ioConfig.empty() ? '\0' : ioConfig[0], inputOverride.empty() ? textPath : inputOverride,
                         endMarker, nonceChars);
}

void KeyEngine::decrypt(const std::string& inputOverride, const std::string& outputOverride) {
  const std::unique_ptr<ByteSource> input = openEncrypted(inputOverride);
  const imaging::Stopwatch stopwatch;
  nonce = readNonceText(*input, nonceBytes(cipher));
  const char form = outputForm(ioConfig);
  // Commit is reached only after open returns, past the tag check. When a tap is set, it sees each
  // plaintext piece after the file takes it.
  if (form == 'f') {
    AtomicFileWriter file(outputOverride.empty() ? outputPath : outputOverride);
    if (outputTap) {
      TappedSink tapped(file, outputTap);
      open(*input, tapped);
    } else {
      open(*input, file);
    }
    decryptNanos = stopwatch.elapsedNanos();
    file.commit();
    return;
  }
  std::string plaintext;
  const ScopedTextWipe wipePlaintext(plaintext);  // also when the tag does not verify
  StringSink sink(plaintext);
  open(*input, sink);
  decryptNanos = stopwatch.elapsedNanos();
  if (form == '1') {
    // The base64 copy of the plaintext is wiped after printing, like the plaintext itself.
    std::string text = base64Encode(plaintext);
    const ScopedTextWipe wipeEncoded(text);
    writeLine(std::cout, text);
    writeLine(std::cout, endMarker);
  } else {
    outputBuffer.swap(plaintext);
  }
}

// Runs the full decryption into a discarding sink. Returning means the file authenticated; a
// mismatch throws, as in decrypt.
void KeyEngine::verify(const std::string& inputOverride) {
  const std::unique_ptr<ByteSource> input = openEncrypted(inputOverride);
  const imaging::Stopwatch stopwatch;
  nonce = readNonceText(*input, nonceBytes(cipher));
  DiscardingSink nowhere;
  open(*input, nowhere);
  decryptNanos = stopwatch.elapsedNanos();
}

}  // namespace morva
