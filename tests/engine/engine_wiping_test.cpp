// What a key engine leaves in its own memory when it ends: nothing of the PIN
// and nothing of the draw generator's state, from which the keys could be
// drawn again with the keypic.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string_view>

#include "engine_helpers.h"
#include "test_pictures.h"

namespace morva {
namespace {

TEST(EngineWiping, AnEndedEngineLeavesNeitherItsPinNorItsGeneratorState) {
  test::TempDir dir;
  test::writeNoisyPpm(dir / "key.ppm", 48, 48);
  // Short enough to be kept inside the string object, where the engine's
  // own memory shows it.
  const std::string pin = "Qz9406-731";

  alignas(KeyEngine) unsigned char storage[sizeof(KeyEngine)];
  auto* engine = new (storage) KeyEngine;
  test::parse(*engine, {"-p", pin, "-o", "1", dir / "key.ppm"});
  engine->diagnostics = nullptr;
  engine->run();
  unsigned char generator[sizeof(engine->generator)];
  std::memcpy(generator, &engine->generator, sizeof(generator));
  const std::string_view memory(reinterpret_cast<const char*>(storage), sizeof(storage));
  ASSERT_NE(memory.find(pin), std::string_view::npos);
  engine->~KeyEngine();

  EXPECT_EQ(memory.find(pin), std::string_view::npos);
  EXPECT_EQ(memory.find(std::string_view(reinterpret_cast<const char*>(generator), sizeof(generator))),
            std::string_view::npos);
}

}  // namespace
}  // namespace morva
