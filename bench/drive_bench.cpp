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
#include "engine/byte_stream.h"
#include "engine/file_io.h"
#include "services_drive.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A plain file written in place and made durable when finished.
class DurableFileSink final : public morva::ByteSink {
 public:
  explicit DurableFileSink(const fs::path& path)
      : path_(path), descriptor_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)) {
    if (descriptor_ < 0) fail(errno, "open");
  }
  ~DurableFileSink() override { ::close(descriptor_); }
  DurableFileSink(const DurableFileSink&) = delete;
  DurableFileSink& operator=(const DurableFileSink&) = delete;
  using ByteSink::write;
  void write(const std::uint8_t* data, std::size_t size) override {
    if (const int error = morva::writeAll(descriptor_, data, size)) fail(error, "write");
  }
  void finish() {
    if (::fdatasync(descriptor_) != 0) fail(errno, "fdatasync");
  }

 private:
  [[noreturn]] void fail(int error, const char* what) const {
    throw std::system_error(error, std::generic_category(), std::string(what) + " " + path_.string());
  }
  fs::path path_;
  int descriptor_;
};

// The disk's limit for the folder's files: reads each one as the engine
// reads its sources and writes it into the target folder, atomically as the
// engine writes its outputs, or as a plain copy; returns the seconds taken.
double copy_durably(const fs::path& source, const fs::path& target, bool atomic) {
  fs::remove_all(target);
  fs::create_directories(target);
  const auto start = Clock::now();
  for (const fs::directory_entry& entry : fs::directory_iterator(source)) {
    const fs::path output = target / entry.path().filename();
    morva::FileSource input(entry.path().string());
    if (atomic) {
      morva::AtomicFileWriter writer(output.string());
      morva::pump(input, input.remaining(), writer);
      writer.commit();
    } else {
      DurableFileSink writer(output);
      morva::pump(input, input.remaining(), writer);
      writer.finish();
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  fs::remove_all(target);
  ::sync();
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
  // Neither the drive nor the baseline pays for writing back the other's
  // files: with an ordered journal, a file's flush may wait for them.
  ::sync();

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
    ::sync();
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
