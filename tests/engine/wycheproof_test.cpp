// The cipher layer against public AEAD test vectors, through the direct-key
// form of the key engine: every vector without associated data, with a
// 12-byte IV (AES-GCM) or 24-byte nonce (XChaCha20-Poly1305) and a full tag.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

#include "engine/aead_layer.h"
#include "engine/hex_text.h"
#include "engine_helpers.h"
#include "test_files.h"

namespace morva {
namespace {

struct VectorFile {
  const char* name;
  const char* cipherText;  // "-c" argument
  std::size_t nonceBytes;  // the file format's nonce length
  std::size_t ivBytes;     // the vectors' IV length we use
  Aead aead;
};

void PrintTo(const VectorFile& v, std::ostream* out) { *out << v.name; }

class Wycheproof : public ::testing::TestWithParam<VectorFile> {};

std::string bytesOf(const std::string& hex) {
  const auto bytes = fromHexText(hex).value();
  return {bytes.begin(), bytes.end()};
}

TEST_P(Wycheproof, DecryptsValidAndRefusesInvalidVectors) {
  const VectorFile& file = GetParam();
  const std::filesystem::path path = std::filesystem::path(MORVA_SHARED_DIR) / "testvectors/wycheproof" / file.name;
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "test vectors not found at " << path;
  const auto document = nlohmann::json::parse(std::ifstream(path));
  test::TempDir dir;

  int valid = 0;
  int invalid = 0;
  for (const auto& group : document.at("testGroups")) {
    if (group.at("ivSize").get<std::size_t>() != file.ivBytes * 8 || group.at("tagSize") != 128) continue;
    const std::size_t keyBits = group.at("keySize");
    for (const auto& vector : group.at("tests")) {
      if (!vector.at("aad").get<std::string>().empty()) continue;
      const std::string id = std::string(file.name) + " #" + std::to_string(vector.at("tcId").get<int>());
      const std::string key = vector.at("key");
      const std::string iv = vector.at("iv");
      const std::string message = bytesOf(vector.at("msg"));
      const std::string sealed = bytesOf(vector.at("ct")) + bytesOf(vector.at("tag"));
      // The file format carries 16 nonce bytes for AES-GCM, of which the IV is the first 12.
      const std::string nonceText = iv + std::string(2 * (file.nonceBytes - file.ivBytes), '0');
      test::writeFile(dir / "sealed", nonceText + sealed);

      KeyEngine engine;
      test::parse(engine,
                  {"-a", std::to_string(keyBits), "-k", key, "-c", file.cipherText, "-d", "-f_", "-t", dir / "sealed"});
      if (vector.at("result") == "invalid") {
        try {
          engine.decrypt();
          ADD_FAILURE() << id << " decrypted";
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), kTagMismatchMessage) << id;
        }
        ++invalid;
      } else {
        ASSERT_NO_THROW(engine.decrypt()) << id;
        EXPECT_EQ(engine.outputBuffer, message) << id;

        // Encryption with the same key and IV gives the vector's ciphertext and tag.
        std::string ours;
        StringSink sink(ours);
        const auto ivBytes = fromHexText(iv).value();
        SealingSink layer(file.aead, engine.pool, ivBytes, sink);
        layer.write(message);
        layer.finish();
        EXPECT_EQ(ours, sealed) << id;
        ++valid;
      }
    }
  }
  EXPECT_GT(valid, 0);
  std::cout << file.name << ": " << valid << " valid and " << invalid << " invalid vectors checked\n";
}

INSTANTIATE_TEST_SUITE_P(Vectors, Wycheproof,
                         ::testing::Values(VectorFile{"aes_gcm_test.json", "a", 16, 12, Aead::AesGcm},
                                           VectorFile{"xchacha20_poly1305_test.json", "x", 24, 24,
                                                      Aead::XChaCha20Poly1305}),
                         [](const auto& test) { return test.param.aead == Aead::AesGcm ? "AesGcm" : "XChaCha"; });

}  // namespace
}  // namespace morva
