// Keypic figures on a 12-megapixel photo-like JPEG: decode, SHA-256 hash, and
// the lowxor harvest of 1024 keys and of all available keys. The harvest is
// set against a baseline measured in the same run: the same draws kept in a
// std::unordered_set with each pixel read when drawn
// (counter speedup_vs_unordered_set).
#include <benchmark/benchmark.h>
#include <cryptopp/sha.h>

#include <chrono>
#include <filesystem>
#include <unordered_set>

#include "engine/key_engine.h"
#include "test_pictures.h"

namespace {

constexpr std::uint64_t kWidth = 4000;
constexpr std::uint64_t kHeight = 3000;

struct Keypic {
  morva::test::TempDir dir;
  std::string path = dir / "keypic.jpg";
  Keypic() { morva::test::writeNoisyJpeg(path, kWidth, kHeight, 11); }
};

const Keypic& keypic() {
  static const Keypic instance;
  return instance;
}

// An engine with the keypic decoded and the options of a drive file operation.
morva::KeyEngine loadedEngine(const char* pool) {
  morva::KeyEngine engine;
  const std::string path = keypic().path;
  const char* arguments[] = {"-p", "482913", "-o", pool, path.c_str()};
  engine.parseArguments(5, arguments);
  engine.loadPicture(engine.imagePath, engine.keypic);
  engine.setMode("lowxor");
  if (engine.reap == 0) engine.reap = engine.totalPixels / engine.unitsPerKey / 2;
  return engine;
}

// The harvest as plainly as it can be written: a hash set of drawn numbers
// and a pixel read at every draw.
morva::SecretBytes plainLowXorHarvest(morva::KeyEngine& engine) {
  engine.prepareHarvest();
  std::unordered_set<std::uint32_t> drawn;
  const std::uint32_t range = engine.drawRange.second;
  const int bits = std::bit_width(range);
  morva::SecretBytes pool;
  std::uint8_t accumulator = 0, byte = 0;
  int bitsInByte = 0;
  for (std::uint64_t u = 0; u < engine.unitsPerKey * engine.reap; ++u) {
    std::uint32_t number;
    do {
      do number = engine.generator() >> (32 - bits);
      while (number > range);
    } while (!drawn.insert(number).second);
    const auto rgb = engine.keypic.pixelAt(number);
    accumulator ^= static_cast<std::uint8_t>(rgb[0] ^ rgb[1] ^ rgb[2]);
    if (u % 3 != 2) continue;
    byte = static_cast<std::uint8_t>(byte << 1 | (accumulator & 1));
    accumulator = 0;
    if (++bitsInByte == 8) pool.push_back(byte), byte = 0, bitsInByte = 0;
  }
  return pool;
}

double secondsOf(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_DecodeJpeg12MP(benchmark::State& state) {
  for (auto _ : state) {
    morva::PixelImage image;
    if (!image.load(keypic().path)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(image.pixels.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kWidth * kHeight));
}
BENCHMARK(BM_DecodeJpeg12MP)->Unit(benchmark::kMillisecond);

void BM_Sha256Of12MPPixels(benchmark::State& state) {
  const morva::KeyEngine engine = loadedEngine("1024");
  std::array<std::uint8_t, 32> digest{};
  for (auto _ : state) {
    CryptoPP::SHA256().CalculateDigest(digest.data(), engine.keypic.pixels.data(), engine.keypic.pixels.size());
    benchmark::DoNotOptimize(digest.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * engine.keypic.pixels.size()));
}
BENCHMARK(BM_Sha256Of12MPPixels)->Unit(benchmark::kMillisecond);

void harvestAgainstBaseline(benchmark::State& state, const char* pool) {
  morva::KeyEngine engine = loadedEngine(pool);
  engine.prepareHarvest();
  engine.harvest();
  const morva::SecretBytes harvested = engine.pool;
  if (plainLowXorHarvest(engine) != harvested) state.SkipWithError("pools differ from the plain harvest");
  double baseline = 1e300;
  for (int i = 0; i < 3; ++i) baseline = std::min(baseline, secondsOf([&] { plainLowXorHarvest(engine); }));

  double ours = 0;
  for (auto _ : state) {
    ours += secondsOf([&] {
      engine.prepareHarvest();
      engine.harvest();
    });
    benchmark::DoNotOptimize(engine.pool.data());
  }
  state.counters["keys"] = static_cast<double>(engine.reap);
  state.counters["baseline_ms"] = baseline * 1000;
  state.counters["speedup_vs_unordered_set"] = baseline / (ours / static_cast<double>(state.iterations()));
}

void BM_HarvestLowXor1024Keys(benchmark::State& state) { harvestAgainstBaseline(state, "1024"); }
BENCHMARK(BM_HarvestLowXor1024Keys)->Unit(benchmark::kMillisecond);

void BM_HarvestLowXorAllKeys(benchmark::State& state) { harvestAgainstBaseline(state, "0"); }
BENCHMARK(BM_HarvestLowXorAllKeys)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
