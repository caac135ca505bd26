// How fast a copy of the drive can be searched for its PIN offline. The
// keypic lies beside the files, so it is decoded once; each PIN then costs
// what the program itself does for a file: the harvest of the default pool
// of 1024 keys and one trial decryption of a small drive file. For each
// harvest mode, on a 12-megapixel and a 2-megapixel photo-like JPEG (the
// smallest common size that gives 1024 lowxor keys), it reports
// pins_per_second and core_hours_all_pins, the time one core takes for all
// 10^6 six-digit PINs.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <time.h>

#include <exception>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "engine/key_engine.h"
#include "test_pictures.h"

namespace {

constexpr const char* kPin = "482913";
constexpr const char* kPoolSize = "1024";

struct Sizes {
  std::uint64_t width;
  std::uint64_t height;
};
constexpr Sizes kKeypics[] = {{4000, 3000}, {1600, 1200}};

// One keypic and, per mode, a small file sealed with it and the PIN.
struct Drive {
  morva::test::TempDir dir;
  std::string keypic = dir / "keypic.jpg";
  std::map<std::string, std::string> sealed;

  explicit Drive(Sizes size) { morva::test::writeNoisyJpeg(keypic, size.width, size.height, 11); }

  const std::string& sealedFile(const std::string& mode) {
    auto [entry, fresh] = sealed.try_emplace(mode, dir / ("sealed." + mode));
    if (fresh) {
      morva::test::writeFile(dir / "plain", std::string(1000, 'x'));
      const std::string plain = dir / "plain";
      const char* arguments[] = {"-p",          kPin,  "-m", mode.c_str(),  "-o", kPoolSize,
                                 "-e",          "-ff", "-t", plain.c_str(), "-u", entry->second.c_str(),
                                 keypic.c_str()};
      morva::KeyEngine engine;
      engine.diagnostics = nullptr;
      engine.parseArguments(static_cast<int>(std::size(arguments)), arguments);
      engine.run();
      engine.encrypt();
    }
    return entry->second;
  }
};

Drive& drive(int keypic) {
  static std::map<int, std::unique_ptr<Drive>> drives;
  auto& entry = drives[keypic];
  if (!entry) entry = std::make_unique<Drive>(kKeypics[keypic]);
  return *entry;
}

double threadCpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Harvests with the PIN and tries the key on the sealed file, as the
// program does when it opens a file.
bool tryPin(morva::KeyEngine& engine, const std::string& pin, const std::string& mode) {
  const char* arguments[] = {"-p", pin.c_str(), "-m", mode.c_str()};
  engine.parseArguments(4, arguments);
  engine.run();
  try {
    engine.decrypt();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void BM_PinSearch(benchmark::State& state) {
  const auto keypicIndex = static_cast<int>(state.range(0));
  const std::string mode = morva::KeyEngine::kHarvestModeNames.at(static_cast<std::size_t>(state.range(1)));
  Drive& keypicDrive = drive(keypicIndex);
  const std::string& sealed = keypicDrive.sealedFile(mode);

  // The keypic is decoded once, by the first run.
  morva::KeyEngine engine;
  engine.diagnostics = nullptr;
  const char* arguments[] = {
      "-p", kPin, "-m", mode.c_str(), "-o", kPoolSize, "-d", "-f_", "-t", sealed.c_str(), keypicDrive.keypic.c_str()};
  engine.parseArguments(static_cast<int>(std::size(arguments)), arguments);
  if (!tryPin(engine, kPin, mode)) state.SkipWithError("the right PIN does not open the file");

  std::uint32_t next = 0;
  const double cpuStart = threadCpuSeconds();
  for (auto _ : state) {
    const std::string pin = fmt::format("{:06}", next++ % 1'000'000);
    benchmark::DoNotOptimize(tryPin(engine, pin, mode));
  }
  // Processor time, not wall time: "per core" on a machine shared with other work.
  const double secondsPerPin = (threadCpuSeconds() - cpuStart) / static_cast<double>(state.iterations());
  const auto size = kKeypics[keypicIndex];
  state.SetLabel(fmt::format("{} {}x{}", mode, size.width, size.height));
  state.counters["pins_per_second"] = 1 / secondsPerPin;
  state.counters["core_hours_all_pins"] = secondsPerPin * 1e6 / 3600;
}
BENCHMARK(BM_PinSearch)->ArgsProduct({{0, 1}, {0, 1, 2, 3, 4, 5}})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
