// The drive at work: a folder dropped into the drive is encrypted file by
// file through the services, as the window makes them do, with the settings
// of a fresh context (AES-GCM, lowxor, 1024 keys, verbose logging) and a
// 12-megapixel photo-like JPEG keypic. Two folders: 1,000 small files
// (4 KiB) and 5 files of 64 MiB.
//
// Each run reports files per second and MB/s of plaintext next to the
// disk's own limit measured in the same run on the same files:
//  - small files: each written durably and atomically as the engine writes
//    its outputs (a temporary file, write, fdatasync, rename), the least a
//    drive file costs;
//  - large files: a plain copy with fdatasync.
// ratio is the drive's rate over the baseline's. harvests counts the keypic
// harvests of a run (files whose keys come from a key cache need none), and
// keypic_share is the time they report (decoding, hashing, harvesting) over
// the wall time.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "bus/queue.h"
#include "engine/file_io.h"
#include "services_drive.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A plain copy of the bytes, made durable.
void write_durably(const fs::path& path, const std::string& bytes) {
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (descriptor < 0) throw std::system_error(errno, std::generic_category(), "open " + path.string());
  int error = morva::writeAll(descriptor, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  if (error == 0 && ::fdatasync(descriptor) != 0) error = errno;
  ::close(descriptor);
  if (error != 0) throw std::system_error(error, std::generic_category(), "write " + path.string());
}

// The disk's limit for the folder's files: reads each one and writes it
// into the target folder, atomically as the engine writes its outputs, or
// as a plain copy; returns the seconds taken.
double copy_durably(const fs::path& source, const fs::path& target, bool atomic) {
  fs::remove_all(target);
  fs::create_directories(target);
  const auto start = Clock::now();
  for (const fs::directory_entry& entry : fs::directory_iterator(source)) {
    const fs::path output = target / entry.path().filename();
    const std::string bytes = morva::test::readFile(entry.path());
    if (!atomic) {
      write_durably(output, bytes);
      continue;
    }
    morva::AtomicFileWriter writer(output.string());
    writer.write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    writer.commit();
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  fs::remove_all(target);
  return seconds;
}

morva::bench::ServicesDrive& drive() {
  static morva::bench::ServicesDrive instance(4000, 3000);
  return instance;
}

void EncryptFolder(benchmark::State& state, std::size_t files, std::size_t bytes, bool atomicBaseline) {
  morva::bench::ServicesDrive& d = drive();
  const fs::path source = d.dir.path() / ("source-" + std::to_string(files));
  morva::bench::write_folder(source, files, bytes);

  morva::bench::LoggedRun logged;
  double wallSeconds = 0;
  double baselineSeconds = 0;
  for (auto _ : state) {
    fs::remove_all(d.home / source.filename());
    const auto start = Clock::now();
    rms::publish_group(
        {rms::Event("EncryptUnknownSrc", source.string()), rms::Event("EncryptUnknownDst", d.home.string())});
    const morva::bench::LoggedRun run = d.window->wait_for(files);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    logged.harvests += run.harvests;
    logged.keypicSeconds += run.keypicSeconds;
    wallSeconds += seconds;
    state.SetIterationTime(seconds);
    // On the drive's own disk, beside the home folder.
    baselineSeconds += copy_durably(source, d.dir.path() / "baseline", atomicBaseline);
  }
  const double runs = double(state.iterations());
  state.counters["files_per_s"] = double(files) * runs / wallSeconds;
  state.counters["MB_per_s"] = double(files * bytes) * runs / wallSeconds / 1e6;
  state.counters["baseline_files_per_s"] = double(files) * runs / baselineSeconds;
  state.counters["baseline_MB_per_s"] = double(files * bytes) * runs / baselineSeconds / 1e6;
  state.counters["ratio"] = baselineSeconds / wallSeconds;
  state.counters["harvests"] = double(logged.harvests) / runs;
  state.counters["keypic_share"] = logged.keypicSeconds / wallSeconds;
  fs::remove_all(source);
}

BENCHMARK_CAPTURE(EncryptFolder, small_files_1000x4KiB, 1000, 4096, true)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(EncryptFolder, large_files_5x64MiB, 5, 64u << 20, false)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
