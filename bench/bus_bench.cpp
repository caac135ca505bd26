// Bus figures: publish and receive on one thread, a round trip between two
// threads, fan-out to several receiving threads, and the drive services'
// load: one publisher, the services' 17 queues of which two take the event,
// each drained by its own thread. The round trip and the services' load are
// set against a baseline measured in the same run: the same hand-over through
// std::deque queues guarded by a std::mutex and a std::condition_variable.
// The services' load reports events per second and the publish-to-receive
// latency (counters p50_us and p99_us); the run ends with the medians of bus
// and baseline side by side. With --benchmark_enable_random_interleaving=true
// the repetitions of bus and baseline alternate, so that a busy spell of the
// machine hits both alike.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bus/arena.h"
#include "bus/queue.h"

namespace {

using Clock = std::chrono::steady_clock;

// The subscription patterns of the drive services, the catch-all first.
const char* const ServicePatterns[] = {
    "*",
    "KeyPicBind*",
    "KeyPicCopy*",
    "KeyPicDelete",
    "KeyPicDecode*",
    "KeyPicShrink*",
    "KeyPicIcon*",
    "EncryptUnknown*",
    "EncryptFile*",
    "FolderNew*",
    "FolderOpen",
    "UnknownDelete",
    "CopyUnknown*",
    "CopyFile*",
    "KeyPicClipboardCopy",
    "KeyPicClipboardPaste",
    "KeyPicClipboardClear",
};

// The queues of ServicePatterns that take a "FolderOpen" event.
constexpr std::array<std::size_t, 2> FolderOpenQueues{0, 10};

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

void BM_BusPublishReceiveAmongServiceQueues(benchmark::State& state) {
  std::vector<rms::QueueRef> queues;
  for (const char* pattern : ServicePatterns) queues.emplace_back(rms::create_queue(pattern));
  std::string text;
  for (auto _ : state) {
    rms::publish("FolderOpen", "C:\\Users\\someone\\MorvaDrive\\folder");
    for (const std::size_t receiving : FolderOpenQueues) queues[receiving].receive_text(text);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BusPublishReceiveAmongServiceQueues);

void BM_BusRoundTrip(benchmark::State& state) {
  rms::QueueRef requests(rms::create_queue("Ping"));
  rms::QueueRef replies(rms::create_queue("Pong"));
  std::thread echo([&] {
    std::string text;
    while (requests.receive_text(text) == 1) rms::publish("Pong", text);
  });
  std::string text;
  for (auto _ : state) {
    rms::publish("Ping", "payload");
    replies.receive_text(text);
  }
  rms::close(requests);
  echo.join();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BusRoundTrip)->UseRealTime();

// The baseline queue: a std::deque guarded by a std::mutex, its receiver
// woken through a std::condition_variable.
template <class T>
class PlainQueue {
 public:
  void push(T item) {
    {
      std::lock_guard guard(mutex_);
      items_.push_back(std::move(item));
    }
    ready_.notify_one();
  }

  // The next item; nothing once the queue is closed.
  std::optional<T> pop() {
    std::unique_lock guard(mutex_);
    ready_.wait(guard, [this] { return closed_ || !items_.empty(); });
    if (closed_) return std::nullopt;
    T item = std::move(items_.front());
    items_.pop_front();
    return item;
  }

  void close() {
    {
      std::lock_guard guard(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<T> items_;
  bool closed_ = false;
};

void BM_BaselineRoundTrip(benchmark::State& state) {
  PlainQueue<std::string> requests, replies;
  std::thread echo([&] {
    while (std::optional<std::string> text = requests.pop()) replies.push(std::move(*text));
  });
  for (auto _ : state) {
    requests.push("payload");
    benchmark::DoNotOptimize(replies.pop());
  }
  requests.close();
  echo.join();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BaselineRoundTrip)->UseRealTime();

void BM_BusFanOut(benchmark::State& state) {
  const auto receivers = static_cast<std::size_t>(state.range(0));
  constexpr int EventsPerRound = 256;
  std::vector<rms::QueueRef> queues(receivers);
  std::atomic<long> received{0};
  std::vector<std::thread> threads;
  for (rms::QueueRef& queue : queues) {
    queue.reset(rms::create_queue("Fan*"));
    threads.emplace_back([&queue, &received] {
      std::string text;
      while (queue.receive_text(text) == 1) received.fetch_add(1, std::memory_order_relaxed);
    });
  }
  long expected = 0;
  for (auto _ : state) {
    for (int k = 0; k < EventsPerRound; ++k) rms::publish("FanOut", "payload");
    expected += EventsPerRound * static_cast<long>(receivers);
    while (received.load(std::memory_order_relaxed) < expected) std::this_thread::yield();
  }
  for (rms::QueueRef& queue : queues) rms::close(queue);
  for (std::thread& thread : threads) thread.join();
  state.SetItemsProcessed(expected);
}
BENCHMARK(BM_BusFanOut)->Arg(1)->Arg(4)->Arg(16)->UseRealTime();

// The services' load on the bus: "FolderOpen" events carrying their publish
// time, received with their tag from the two queues that take them.
class BusRoute {
 public:
  BusRoute() {
    for (const char* pattern : ServicePatterns) queues_.emplace_back(rms::create_queue(pattern));
  }

  void publish(std::int64_t stamp) { rms::publish("FolderOpen", stamp); }

  // The next event's stamp for one of the two receivers; nothing once closed.
  std::optional<std::int64_t> receive(std::size_t receiver) {
    std::string tag;
    rms::Value value;
    if (queues_[FolderOpenQueues[receiver]].receive(tag, value) != 0) return std::nullopt;
    return std::get<std::int64_t>(value);
  }

  void close() {
    for (const std::size_t receiving : FolderOpenQueues) rms::close(queues_[receiving]);
  }

 private:
  std::vector<rms::QueueRef> queues_;
};

// The same load on two baseline queues, the publisher pushing into both.
class BaselineRoute {
 public:
  void publish(std::int64_t stamp) {
    for (PlainQueue<Event>& queue : queues_) queue.push({"FolderOpen", stamp});
  }

  std::optional<std::int64_t> receive(std::size_t receiver) {
    const std::optional<Event> event = queues_[receiver].pop();
    if (!event) return std::nullopt;
    return event->stamp;
  }

  void close() {
    for (PlainQueue<Event>& queue : queues_) queue.close();
  }

 private:
  struct Event {
    std::string tag;
    std::int64_t stamp;
  };
  std::array<PlainQueue<Event>, FolderOpenQueues.size()> queues_;
};

double percentile_us(std::vector<std::int64_t>& latencies, double fraction) {
  if (latencies.empty()) return 0;
  const auto rank = static_cast<std::ptrdiff_t>(fraction * static_cast<double>(latencies.size() - 1));
  const auto at = latencies.begin() + rank;
  std::nth_element(latencies.begin(), at, latencies.end());
  return static_cast<double>(*at) / 1000.0;
}

// One publisher publishes a batch of events, then waits until both receivers
// have them. A batch of 1 shows the latency of a lone event; a long batch
// shows the throughput, its latency including the wait behind earlier events.
template <class Route>
void BM_ServiceDelivery(benchmark::State& state) {
  const std::int64_t batch = state.range(0);
  Route route;
  std::atomic<std::int64_t> delivered{0};
  std::array<std::vector<std::int64_t>, FolderOpenQueues.size()> latencies;
  std::vector<std::thread> receivers;
  for (std::size_t receiver = 0; receiver < latencies.size(); ++receiver)
    receivers.emplace_back([&, receiver] {
      std::vector<std::int64_t>& mine = latencies[receiver];
      mine.reserve(std::size_t{1} << 20);
      while (const std::optional<std::int64_t> stamp = route.receive(receiver)) {
        mine.push_back(now_ns() - *stamp);
        delivered.fetch_add(1, std::memory_order_release);
      }
    });
  std::int64_t expected = 0;
  for (auto _ : state) {
    for (std::int64_t k = 0; k < batch; ++k) route.publish(now_ns());
    expected += batch * static_cast<std::int64_t>(receivers.size());
    while (delivered.load(std::memory_order_acquire) < expected) std::this_thread::yield();
  }
  route.close();
  for (std::thread& receiver : receivers) receiver.join();

  std::vector<std::int64_t> all;
  for (const std::vector<std::int64_t>& some : latencies) all.insert(all.end(), some.begin(), some.end());
  state.SetItemsProcessed(expected);
  state.counters["p50_us"] = percentile_us(all, 0.5);
  state.counters["p99_us"] = percentile_us(all, 0.99);
}
// Repeated, as other programs on the machine sway single runs.
BENCHMARK_TEMPLATE(BM_ServiceDelivery, BusRoute)->Arg(1)->Arg(256)->UseRealTime()->Repetitions(5);
BENCHMARK_TEMPLATE(BM_ServiceDelivery, BaselineRoute)->Arg(1)->Arg(256)->UseRealTime()->Repetitions(5);

// The usual table, then the services' load on bus and baseline side by side:
// the medians over the repetitions, or a single run's figures.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  // Coloured on a terminal only, as the library's own table.
  SummaryReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_name.function_name.starts_with("BM_ServiceDelivery") &&
          (run.run_type == Run::RT_Iteration || run.aggregate_name == "median"))
        figures_[run.run_name.function_name][run.run_name.args] = {run.counters.at("items_per_second").value,
                                                                   run.counters.at("p50_us").value,
                                                                   run.counters.at("p99_us").value};
  }

  void print_summary() {
    const std::map<std::string, Figures>& bus = figures_["BM_ServiceDelivery<BusRoute>"];
    const std::map<std::string, Figures>& baseline = figures_["BM_ServiceDelivery<BaselineRoute>"];
    std::printf("\n");  // after the table's last line, which may end in a colour reset
    for (const auto& [batch, b] : bus) {
      const auto p = baseline.find(batch);
      if (p == baseline.end()) continue;
      std::printf(
          "services' load, batches of %s: bus %.0f events/s (p50 %.1f us, p99 %.1f us), baseline "
          "%.0f events/s (p50 %.1f us, p99 %.1f us): bus/baseline %.2f\n",
          batch.c_str(), b.eventsPerSecond, b.p50, b.p99, p->second.eventsPerSecond, p->second.p50, p->second.p99,
          b.eventsPerSecond / p->second.eventsPerSecond);
    }
  }

 private:
  struct Figures {
    double eventsPerSecond;
    double p50;  // microseconds
    double p99;
  };
  // By benchmark, then by batch size.
  std::map<std::string, std::map<std::string, Figures>> figures_;
};

}  // namespace

int main(int argc, char** argv) {
  rms::initialize();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  reporter.print_summary();
  return 0;
}
