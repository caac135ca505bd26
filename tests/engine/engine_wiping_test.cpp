// What a key engine leaves in its own memory when it ends: nothing of the PIN
// and nothing of the draw generator's state, from which the keys could be
// drawn again with the keypic; and what its encryptions and decryptions give
// back to the heap: nothing of the plaintext.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string_view>

#include "engine_helpers.h"
#include "released_blocks.h"
#include "test_files.h"
#include "test_pictures.h"

namespace morva {
namespace {

TEST(EngineWiping, AnEndedEngineLeavesNeitherItsPinNorItsGeneratorState) {
  test::TempDir dir;
  test::writeNoisyPpm(dir / "key.ppm", 48, 48);
  // Short enough to be kept inside a string object, were the engine to hold
  // it in one.
  const std::string pin = "Qz9406-731";

  alignas(KeyEngine) unsigned char storage[sizeof(KeyEngine)];
  auto* engine = new (storage) KeyEngine;
  test::parse(*engine, {"-p", pin, "-o", "1", dir / "key.ppm"});
  engine->diagnostics = nullptr;
  engine->run();
  unsigned char generator[sizeof(engine->generator)];
  std::memcpy(generator, &engine->generator, sizeof(generator));
  const std::string_view memory(reinterpret_cast<const char*>(storage), sizeof(storage));
  ASSERT_EQ(engine->pin, pin);
  EXPECT_EQ(memory.find(pin), std::string_view::npos) << "the PIN belongs in locked pages of its own";
  engine->~KeyEngine();

  EXPECT_EQ(memory.find(pin), std::string_view::npos);
  EXPECT_EQ(memory.find(std::string_view(reinterpret_cast<const char*>(generator), sizeof(generator))),
            std::string_view::npos);
}

// A plaintext short enough to be kept inside the output buffer's string
// object: the engine's own memory shows it.
TEST(EngineWiping, AnEndedEngineLeavesNoPlaintextOfADecryptionIntoMemory) {
  test::TempDir dir;
  const std::string plaintext = "short secret";
  const std::string key = test::keyText(3);
  KeyEngine sealer;
  test::parse(sealer, {"-k", key, "-e", "-ff", "-t", dir / "plain", "-u", dir / "sealed"});
  test::writeFile(dir / "plain", plaintext);
  sealer.encrypt();

  alignas(KeyEngine) unsigned char storage[sizeof(KeyEngine)];
  auto* engine = new (storage) KeyEngine;
  test::parse(*engine, {"-k", key, "-d", "-f_", "-t", dir / "sealed"});
  engine->decrypt();
  ASSERT_EQ(engine->outputBuffer, plaintext);
  engine->~KeyEngine();

  const std::string_view memory(reinterpret_cast<const char*>(storage), sizeof(storage));
  EXPECT_EQ(memory.find(plaintext), std::string_view::npos);
}

// Larger than the streaming chunk, so that buffers are filled, grown and
// given back on the way; each cipher, into a file and into memory, and a
// decryption whose tag does not verify.
TEST(EngineWiping, NoReleasedBlockHoldsThePlaintext) {
  test::TempDir dir;
  const std::string plaintext = test::patternBytes((5u << 19) + 7, 11);
  const std::string_view pattern = std::string_view(plaintext).substr(0, 64);
  test::writeFile(dir / "plain", plaintext);
  const std::string key = test::keyText(5);
  const auto run = [&](const std::vector<std::string>& arguments, bool decrypt) {
    KeyEngine engine;
    test::parse(engine, arguments);
    if (decrypt)
      engine.decrypt();
    else
      engine.encrypt();
  };
  for (const char* cipher : {"a", "x", "ax"}) {
    SCOPED_TRACE(cipher);
    {
      const test::ReleasedBlockWatch watch(pattern);
      run({"-k", key, "-c", cipher, "-e", "-ff", "-t", dir / "plain", "-u", dir / "sealed"}, false);
      run({"-k", key, "-c", cipher, "-d", "-ff", "-t", dir / "sealed", "-u", dir / "back"}, true);
      run({"-k", key, "-c", cipher, "-d", "-f_", "-t", dir / "sealed"}, true);
      EXPECT_EQ(watch.blocksHoldingPattern(), 0u);
    }
    std::string sealed = test::readFile(dir / "sealed");
    sealed.back() ^= 1;
    test::writeFile(dir / "sealed", sealed);
    const test::ReleasedBlockWatch watch(pattern);
    EXPECT_THROW(run({"-k", key, "-c", cipher, "-d", "-f_", "-t", dir / "sealed"}, true), std::exception);
    EXPECT_EQ(watch.blocksHoldingPattern(), 0u);
  }
  EXPECT_EQ(test::readFile(dir / "back"), plaintext);
}

}  // namespace
}  // namespace morva
