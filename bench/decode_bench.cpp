// JPEG decode figures for a 12-megapixel photo-like picture, 4:2:0 and 4:4:4, set against
// djpeg -dct int (libjpeg with its SIMD code) decoding the same file in the same run. The
// djpeg_ratio counter is our time per decode over djpeg's median time per run; djpeg's figure
// includes starting its process and writing its output to /dev/null (about a millisecond).
// The engine run on the 4:2:0 photo (decode, SHA-256 of the pixels, harvest of 1024 lowxor keys)
// is set against djpeg runs interleaved with its own.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/key_engine.h"
#include "imaging/picture_decoder.h"

namespace {

constexpr std::uint64_t kWidth = 4000;
constexpr std::uint64_t kHeight = 3000;

extern "C" char** environ;

// Runs a program without a shell and waits for it; seconds of wall time.
double runSeconds(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    throw std::runtime_error("cannot start " + arguments[0]);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(arguments[0] + " failed");
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Smooth gradients with grain, as a photograph has.
void writePhotoPpm(const std::string& path) {
  std::string bytes = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
  std::uint32_t state = 12345;
  for (std::uint64_t y = 0; y < kHeight; ++y) {
    for (std::uint64_t x = 0; x < kWidth; ++x) {
      for (int c = 0; c < 3; ++c) {
        state = state * 1664525u + 1013904223u;
        const double smooth =
            128 + 60 * std::sin(0.003 * (c + 1) * x + 0.002 * y) + 40 * std::cos(0.005 * y - 0.001 * c * x);
        const double grain = static_cast<double>(state >> 27) - 16;
        bytes.push_back(static_cast<char>(std::clamp(smooth + grain, 0.0, 255.0)));
      }
    }
  }
  std::ofstream(path, std::ios::binary) << bytes;
}

struct Photo {
  std::string path;
  std::vector<std::uint8_t> bytes;
  double djpegSeconds = 0;  // median of several runs
};

class Photos {
 public:
  Photos() {
    std::string pattern = (std::filesystem::temp_directory_path() / "morva-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    writePhotoPpm(dir_ / "photo.ppm");
    const char* samplings[] = {"2x2", "1x1"};
    for (int i = 0; i < 2; ++i) {
      Photo& photo = photos_[i];
      photo.path = (dir_ / (std::string("photo-") + samplings[i] + ".jpg")).string();
      runSeconds({MORVA_CJPEG, "-quality", "90", "-sample", samplings[i], "-outfile", photo.path,
                  (dir_ / "photo.ppm").string()});
      std::ifstream in(photo.path, std::ios::binary);
      photo.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      std::vector<double> runs;
      for (int run = 0; run < 7; ++run) {
        runs.push_back(runSeconds({MORVA_DJPEG, "-dct", "int", "-outfile", "/dev/null", photo.path}));
      }
      std::nth_element(runs.begin(), runs.begin() + 3, runs.end());
      photo.djpegSeconds = runs[3];
    }
  }
  ~Photos() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  Photos(const Photos&) = delete;
  Photos& operator=(const Photos&) = delete;

  const Photo& operator[](std::int64_t i) const { return photos_[i]; }

 private:
  std::filesystem::path dir_;
  Photo photos_[2];
};

const Photos& photos() {
  static const Photos instance;
  return instance;
}

// Argument 0: 4:2:0, 1: 4:4:4.
void BM_DecodeJpeg12Megapixels(benchmark::State& state) {
  const Photo& photo = photos()[state.range(0)];
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    morva::imaging::DecodedPicture picture;
    if (!morva::imaging::decodeJpeg(photo.bytes, picture)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(picture.rgb.data());
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kWidth * kHeight));
  state.counters["djpeg_ms"] = photo.djpegSeconds * 1e3;
  state.counters["djpeg_ratio"] = seconds / static_cast<double>(state.iterations()) / photo.djpegSeconds;
}
BENCHMARK(BM_DecodeJpeg12Megapixels)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// What KeyEngine::run does with a keypic before any encryption, with its report turned off.
// Each engine run is followed by a djpeg run of the same file, so both meet the same load on
// a shared machine; the ratio is of the best of each, the time shown the engine's mean.
void BM_EngineRun12Megapixels420(benchmark::State& state) {
  const Photo& photo = photos()[0];
  const char* arguments[] = {"-p", "482913", "-m", "lowxor", "-o", "1024", photo.path.c_str()};
  double best = 1e300, bestDjpeg = 1e300;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    morva::KeyEngine engine(static_cast<int>(std::size(arguments)), arguments);
    engine.diagnostics = nullptr;
    engine.run();
    benchmark::DoNotOptimize(engine.pool.data());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    best = std::min(best, seconds);
    bestDjpeg = std::min(bestDjpeg, runSeconds({MORVA_DJPEG, "-dct", "int", "-outfile", "/dev/null", photo.path}));
  }
  state.counters["best_ms"] = best * 1e3;
  state.counters["djpeg_best_ms"] = bestDjpeg * 1e3;
  state.counters["djpeg_ratio"] = best / bestDjpeg;
}
BENCHMARK(BM_EngineRun12Megapixels420)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);

void BM_Djpeg12Megapixels(benchmark::State& state) {
  const Photo& photo = photos()[state.range(0)];
  for (auto _ : state) runSeconds({MORVA_DJPEG, "-dct", "int", "-outfile", "/dev/null", photo.path});
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kWidth * kHeight));
}
BENCHMARK(BM_Djpeg12Megapixels)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
