// A large file dragged out of the drive, decrypted as the drag source
// renders it for the receiving side (offscreen platform, real services, the
// home folder bound to a noisy JPEG keypic), against a plain copy of the
// same stored bytes made in the same run: read and written in chunks and
// flushed to the disk, as the drag-out's file is.
//
// The size is MORVA_DRAG_OUT_MIB mebibytes (256 unless set; 2048 for the
// size the goals are stated for).
//
// Counters: peak_over_idle_MiB, how far the process's peak resident memory
// rose above its resident memory just before the drag-out (goal: within
// 64 MiB for any size); dragout_MBps and copy_MBps, the stored bytes per
// second of each; ratio, dragout over copy (goal: at least 0.5).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QList>
#include <QUrl>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/key_engine.h"
#include "services/bindings.h"
#include "services/file_engine.h"
#include "services_drive.h"
#include "test_files.h"
#include "ui/dragdrop/velt_drag_source.h"
#include "window_benchmark_main.h"
#include "window_event_loop.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t MiB = std::uint64_t{1} << 20;

std::uint64_t drag_out_bytes() {
  const char* mebibytes = std::getenv("MORVA_DRAG_OUT_MIB");
  return (mebibytes ? std::stoull(mebibytes) : 256) * MiB;
}

// A line of /proc/self/status, in bytes: "VmRSS", "VmHWM".
std::uint64_t memory_figure(const std::string& name) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(name + ":")) return std::stoull(line.substr(name.size() + 1)) * 1024;
  throw std::runtime_error("no " + name + " in /proc/self/status");
}

// From now on the peak resident memory starts at the present one.
void reset_peak_memory() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

void write_plain(const fs::path& file, std::uint64_t bytes) {
  std::ofstream out(file, std::ios::binary);
  const std::string chunk = morva::test::patternBytes(MiB, 7);
  for (std::uint64_t written = 0; written < bytes; written += MiB) out.write(chunk.data(), chunk.size());
}

// Encrypts the plaintext into the drive as the encrypt worker does.
void encrypt_into(morva::ServiceContext& context, const fs::path& home, const fs::path& plain,
                  const fs::path& target) {
  const morva::BindingLookup binding = morva::find_binding(context, home.string(), false);
  if (!binding.found) throw std::runtime_error("the home folder is not bound");
  morva::KeyEngine engine;
  morva::prepare_engine(context, binding, engine,
                        morva::file_operation_arguments(morva::FileDirection::Encrypt, binding, context,
                                                        plain.string(), target.string()));
  engine.encrypt();
}

// The plain copy: chunks of the size the drag-out streams in, then flushed.
void copy_plainly(const fs::path& from, const fs::path& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (in < 0 || out < 0) throw std::runtime_error("cannot open the files of the plain copy");
  std::vector<char> buffer(256 * 1024);
  for (ssize_t got; (got = ::read(in, buffer.data(), buffer.size())) > 0;)
    if (::write(out, buffer.data(), static_cast<std::size_t>(got)) != got) throw std::runtime_error("short write");
  ::fdatasync(out);
  ::close(in);
  ::close(out);
}

double seconds_of(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void DragOutLargeFile(benchmark::State& state) {
  const std::uint64_t bytes = drag_out_bytes();
  morva::bench::ServicesDrive drive(2000, 1000);
  const morva::bench::ScopedHandOutParent handOutParent(drive.dir.path());
  const fs::path plain = drive.dir.path() / "plain.bin";
  const fs::path stored = drive.home / "large.bin";
  write_plain(plain, bytes);
  encrypt_into(drive.context, drive.home, plain, stored);
  fs::remove(plain);
  const double storedBytes = double(fs::file_size(stored));

  double dragSeconds = 0, copySeconds = 0, peakOverIdle = 0;
  for (auto _ : state) {
    const fs::path copy = drive.dir.path() / "copy.bin";
    copySeconds += seconds_of([&] { copy_plainly(stored, copy); });
    fs::remove(copy);

    morva::VeltDragSource source(drive.context, true);
    source.addEntry(stored, drive.home);
    reset_peak_memory();
    const std::uint64_t idle = memory_figure("VmRSS");
    QList<QUrl> urls;
    const double seconds = seconds_of([&] { urls = source.urls(); });
    dragSeconds += seconds;
    peakOverIdle = std::max(peakOverIdle, double(memory_figure("VmHWM")) - double(idle));
    if (urls.size() != 1) throw std::runtime_error("the drag-out delivered nothing");
    const fs::path delivered = urls[0].toLocalFile().toStdString();
    if (fs::file_size(delivered) != bytes) throw std::runtime_error("the drag-out delivered a wrong size");
    fs::remove_all(delivered.parent_path());
    state.SetIterationTime(seconds);
  }
  const double runs = double(state.iterations());
  state.counters["MiB"] = double(bytes / MiB);
  state.counters["peak_over_idle_MiB"] = peakOverIdle / double(MiB);
  state.counters["dragout_MBps"] = storedBytes * runs / dragSeconds / 1e6;
  state.counters["copy_MBps"] = storedBytes * runs / copySeconds / 1e6;
  state.counters["ratio"] = copySeconds / dragSeconds;
}

BENCHMARK(DragOutLargeFile)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) { return morva::bench::run_window_benchmarks(argc, argv); }
