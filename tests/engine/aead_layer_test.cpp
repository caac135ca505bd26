// The cipher layers against Crypto++'s own AES-GCM and XChaCha20-Poly1305,
// which sealed every file before the layers moved to OpenSSL and libsodium:
// each side opens what the other sealed, for sizes around the block and tag
// boundaries and for writes split into odd pieces; and files sealed by the
// earlier engine still open.
#include "engine/aead_layer.h"

#include <cryptopp/aes.h>
#include <cryptopp/chachapoly.h>
#include <cryptopp/gcm.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "engine_helpers.h"
#include "test_files.h"

namespace morva {
namespace {

// One instantiation of the suite; PrintTo names it in test output, for example "AES-GCM-24" for a
// 24-byte key.
struct Layer {
  Aead aead;
  std::size_t keyBytes;
  std::size_t ivBytes;
};
void PrintTo(const Layer& l, std::ostream* out) {
  *out << (l.aead == Aead::AesGcm ? "AES-GCM-" : "XChaCha-") << l.keyBytes;
}

// Crypto++'s cipher for the chosen AEAD, in the sealing or the opening direction.
std::unique_ptr<CryptoPP::AuthenticatedSymmetricCipher> makeReference(Aead aead, bool sealing) {
  if (aead == Aead::AesGcm) {
    if (sealing) return std::make_unique<CryptoPP::GCM<CryptoPP::AES>::Encryption>();
    return std::make_unique<CryptoPP::GCM<CryptoPP::AES>::Decryption>();
  }
  if (sealing) return std::make_unique<CryptoPP::XChaCha20Poly1305::Encryption>();
  return std::make_unique<CryptoPP::XChaCha20Poly1305::Decryption>();
}

using Bytes = std::vector<std::uint8_t>;

// Bytes set by index and seed; the i >> 8 term keeps the pattern from repeating every 256 bytes.
// With seed 1, byte 0 is 7 and byte 1 is 138.
Bytes pattern(std::size_t size, unsigned seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + seed * 7 + (i >> 8));
  return bytes;
}

std::string text(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// Ciphertext and tag from Crypto++.
std::string referenceSealed(Aead aead, const Bytes& key, const Bytes& iv, const Bytes& plain) {
  auto cipher = makeReference(aead, true);
  cipher->SetKeyWithIV(key.data(), key.size(), iv.data(), iv.size());
  // Ciphertext followed by its kTagBytes tag, the layout the layers' output is compared with; no
  // associated data is passed (nullptr, 0).
  std::string sealed(plain.size() + kTagBytes, '\0');
  auto* out = reinterpret_cast<std::uint8_t*>(sealed.data());
  cipher->EncryptAndAuthenticate(out, out + plain.size(), kTagBytes, iv.data(), static_cast<int>(iv.size()), nullptr, 0,
                                 plain.data(), plain.size());
  return sealed;
}

// The plaintext from Crypto++, or nothing when the tag does not verify.
std::optional<Bytes> referenceOpened(Aead aead, const Bytes& key, const Bytes& iv, const std::string& sealed) {
  auto cipher = makeReference(aead, false);
  cipher->SetKeyWithIV(key.data(), key.size(), iv.data(), iv.size());
  // The tag is the last kTagBytes bytes, so sealed must be at least that long.
  const std::size_t size = sealed.size() - kTagBytes;
  const auto* in = reinterpret_cast<const std::uint8_t*>(sealed.data());
  Bytes plain(size);
  // A false result means the tag failed, and the plaintext written is dropped.
  if (!cipher->DecryptAndVerify(plain.data(), in + size, kTagBytes, iv.data(), static_cast<int>(iv.size()), nullptr, 0,
                                in, size))
    return std::nullopt;
  return plain;
}

// Writes the bytes in pieces of 1, 7, 16, 33, ... bytes in turn.
void writeInOddPieces(ByteSink& sink, const std::string& bytes) {
  // The sizes cycle, with the last piece cut to what remains, so the splits fall at many points,
  // some of them inside the 16-byte blocks and some inside the trailing tag.
  static constexpr std::size_t kPieces[] = {1, 7, 16, 33, 4093, 15, 65537};
  std::size_t at = 0;
  for (std::size_t i = 0; at < bytes.size(); ++i) {
    const std::size_t n = std::min(kPieces[i % std::size(kPieces)], bytes.size() - at);
    sink.write(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, n);
    at += n;
  }
}

// Seals through SealingSink into a string; finish() closes the layer after the last write, and
// sealed is read only after it.
std::string layerSealed(Aead aead, const Bytes& key, const Bytes& iv, const Bytes& plain, bool split = false) {
  std::string sealed;
  StringSink sink(sealed);
  SealingSink layer(aead, key, iv, sink);
  if (split) {
    writeInOddPieces(layer, text(plain));
  } else {
    layer.write(plain.data(), plain.size());
  }
  layer.finish();
  return sealed;
}

class AeadLayer : public ::testing::TestWithParam<Layer> {
 protected:
  // Key and IV come from seeds 1 and 2, so every test of one instantiation uses the same key and
  // nonce.
  const Aead aead = GetParam().aead;
  const Bytes key = pattern(GetParam().keyBytes, 1);
  const Bytes iv = pattern(GetParam().ivBytes, 2);
};

// Sizes around the 16-byte block and 64 bytes, two above 65536, and zero, whose output is the tag
// alone.
constexpr std::size_t kSizes[] = {0, 1, 15, 16, 17, 63, 64, 65, 65537, 300000};

// Whole and split writes must give output byte for byte equal to the reference.
TEST_P(AeadLayer, SealsAsTheReferenceDoesInWholeAndSplitWrites) {
  for (const std::size_t size : kSizes) {
    const auto plain = pattern(size, 3);
    const std::string expected = referenceSealed(aead, key, iv, plain);
    for (const bool split : {false, true})
      EXPECT_EQ(layerSealed(aead, key, iv, plain, split), expected) << size << " bytes, split " << split;
  }
}

TEST_P(AeadLayer, OpensWhatTheReferenceSealedAndRefusesAChangedByte) {
  for (const std::size_t size : kSizes) {
    const auto plain = pattern(size, 4);
    std::string opened;
    StringSink sink(opened);
    OpeningSink layer(aead, key, iv, sink);
    writeInOddPieces(layer, referenceSealed(aead, key, iv, plain));
    layer.finish();
    EXPECT_EQ(opened, text(plain)) << size << " bytes";

    // The reference opens ours, and the tag covers every byte, the last included.
    std::string ours = layerSealed(aead, key, iv, plain);
    EXPECT_EQ(referenceOpened(aead, key, iv, ours), plain) << size << " bytes";
    // Flipping the low bit of the last byte changes the tag; finish() must then throw
    // std::runtime_error with kTagMismatchMessage.
    ours.back() ^= 1;
    std::string refused;
    StringSink refusedSink(refused);
    OpeningSink changed(aead, key, iv, refusedSink);
    changed.write(ours);
    try {
      changed.finish();
      ADD_FAILURE() << "a changed tag verified, " << size << " bytes";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), kTagMismatchMessage);
    }
  }
}

// AES-GCM with 16-, 24- and 32-byte keys and 12-byte nonces; XChaCha20-Poly1305 with a 32-byte key
// and a 24-byte nonce.
INSTANTIATE_TEST_SUITE_P(Ciphers, AeadLayer,
                         ::testing::Values(Layer{Aead::AesGcm, 16, 12}, Layer{Aead::AesGcm, 24, 12},
                                           Layer{Aead::AesGcm, 32, 12}, Layer{Aead::XChaCha20Poly1305, 32, 24}));

// A bad key or nonce length throws std::invalid_argument from the SealingSink constructor itself,
// before any write.
TEST(AeadLayerKeys, RefuseALengthTheCipherDoesNotTake) {
  struct Row {
    Aead aead;
    std::size_t keyBytes;
    std::size_t ivBytes;
    const char* message;
  };
  const Row rows[] = {
      {Aead::AesGcm, 12, 12, "AES: 12 is not a valid key length"},
      {Aead::AesGcm, 0, 12, "AES: 0 is not a valid key length"},
      {Aead::XChaCha20Poly1305, 16, 24, "XChaCha20: 16 is not a valid key length"},
      {Aead::XChaCha20Poly1305, 32, 12, "XChaCha20: the nonce must be 24 bytes"},
  };
  for (const Row& row : rows) {
    std::string out;
    StringSink sink(out);
    const auto key = pattern(row.keyBytes, 5);
    const auto iv = pattern(row.ivBytes, 6);
    try {
      SealingSink layer(row.aead, key, iv, sink);
      ADD_FAILURE() << row.message;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), row.message);
    }
  }
}

// File operations run on several threads at once, each with layers of its own.
TEST(AeadLayerThreads, LayersOnSeveralThreadsAtOnceSealAsOnOne) {
  // One 24-byte IV; AES-GCM gets its first 12 bytes, as seal shows.
  const auto key = pattern(32, 8);
  const auto iv = pattern(24, 9);
  const auto plain = pattern(5000, 10);
  const auto seal = [&](Aead aead) {
    return layerSealed(aead, key, aead == Aead::AesGcm ? Bytes(iv.begin(), iv.begin() + 12) : iv, plain);
  };
  // The expected outputs are computed on this thread before any other starts.
  const std::string expected[] = {seal(Aead::AesGcm), seal(Aead::XChaCha20Poly1305)};
  std::atomic<int> mismatches = 0;
  {
    // std::jthread joins when the block ends, so mismatches is read only after all four threads
    // are done.
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&] {
        for (int i = 0; i < 50; ++i) {
          if (seal(Aead::AesGcm) != expected[0]) ++mismatches;
          if (seal(Aead::XChaCha20Poly1305) != expected[1]) ++mismatches;
        }
      });
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// Files that the engine sealed with Crypto++'s ciphers, kept as they were
// written: key bytes 0, 1, ..., 31 and plaintext byte i = 7i + 3 (mod 256).
TEST(EarlierFiles, StillDecrypt) {
  // Each stored file is named cipher-size and decrypted with KeyEngine from command-line style
  // arguments.
  const std::filesystem::path folder = std::filesystem::path(MORVA_SOURCE_DIR) / "tests/engine/data/sealed_files";
  test::TempDir dir;
  int files = 0;
  for (const char* cipher : {"a", "x", "ax"}) {
    for (const std::size_t size : {0, 1, 4097}) {
      const std::string name = std::string(cipher) + "-" + std::to_string(size);
      KeyEngine engine;
      test::parse(engine, {"-k", test::keyText(0), "-c", cipher, "-d", "-ff", "-t", (folder / name).string(), "-u",
                           dir / "plain"});
      ASSERT_NO_THROW(engine.decrypt()) << name;
      std::string expected(size, '\0');
      // The expected plaintext follows the rule above: byte i is 7i + 3 mod 256, so byte 37 is 262
      // − 256 = 6.
      for (std::size_t i = 0; i < size; ++i) expected[i] = static_cast<char>((i * 7 + 3) & 0xff);
      EXPECT_EQ(test::readFile(dir / "plain"), expected) << name;
      ++files;
    }
  }
  // 3 ciphers × 3 sizes; the count confirms that every file was checked.
  EXPECT_EQ(files, 9);
}

}  // namespace
}  // namespace morva
