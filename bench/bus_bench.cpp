// Bus figures: publish and receive on one thread, a round trip between two
// threads, and fan-out to several receiving threads. The round trip is set
// against a baseline measured in the same run: the same hand-over through a
// std::deque guarded by a std::mutex and a std::condition_variable.

#include "bus/arena.h"
#include "bus/queue.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The subscription patterns of the drive services, the catch-all first.
const char* const ServicePatterns[] = {
    "*",          "KeyPicBind*",       "KeyPicCopy*",  "KeyPicDelete",         "KeyPicDecode*",
    "KeyPicShrink*", "KeyPicIcon*",    "EncryptUnknown*", "EncryptFile*",      "FolderNew*",
    "FolderOpen", "UnknownDelete",     "CopyUnknown*", "CopyFile*",            "KeyPicClipboardCopy",
    "KeyPicClipboardPaste", "KeyPicClipboardClear",
};

void BM_BusPublishReceiveAmongServiceQueues(benchmark::State& state)
{
    std::vector<rms::QueueRef> queues;
    for (const char* pattern : ServicePatterns)
        queues.emplace_back(rms::create_queue(pattern));
    const rms::QueueRef& log = queues.front();
    const rms::QueueRef& open = queues[10];
    std::string text;
    for (auto _ : state) {
        rms::publish("FolderOpen", "C:\\Users\\someone\\MorvaDrive\\folder");
        log.receive_text(text);
        open.receive_text(text);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BusPublishReceiveAmongServiceQueues);

void BM_BusRoundTrip(benchmark::State& state)
{
    rms::QueueRef requests(rms::create_queue("Ping"));
    rms::QueueRef replies(rms::create_queue("Pong"));
    std::thread echo([&] {
        std::string text;
        while (requests.receive_text(text) == 1)
            rms::publish("Pong", text);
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

// One direction of the baseline hand-over.
class Channel {
public:
    void push(std::string text)
    {
        {
            std::lock_guard guard(mutex_);
            items_.push_back(std::move(text));
        }
        ready_.notify_one();
    }

    std::string pop()
    {
        std::unique_lock guard(mutex_);
        ready_.wait(guard, [this] { return !items_.empty(); });
        std::string text = std::move(items_.front());
        items_.pop_front();
        return text;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::string> items_;
};

void BM_BaselineRoundTrip(benchmark::State& state)
{
    Channel requests, replies;
    std::thread echo([&] {
        for (std::string text = requests.pop(); !text.empty(); text = requests.pop())
            replies.push(text);
    });
    for (auto _ : state) {
        requests.push("payload");
        benchmark::DoNotOptimize(replies.pop());
    }
    requests.push("");
    echo.join();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BaselineRoundTrip)->UseRealTime();

void BM_BusFanOut(benchmark::State& state)
{
    const auto receivers = static_cast<std::size_t>(state.range(0));
    constexpr int EventsPerRound = 256;
    std::vector<rms::QueueRef> queues(receivers);
    std::atomic<long> received{0};
    std::vector<std::thread> threads;
    for (rms::QueueRef& queue : queues) {
        queue.reset(rms::create_queue("Fan*"));
        threads.emplace_back([&queue, &received] {
            std::string text;
            while (queue.receive_text(text) == 1)
                received.fetch_add(1, std::memory_order_relaxed);
        });
    }
    long expected = 0;
    for (auto _ : state) {
        for (int k = 0; k < EventsPerRound; ++k)
            rms::publish("FanOut", "payload");
        expected += EventsPerRound * static_cast<long>(receivers);
        while (received.load(std::memory_order_relaxed) < expected)
            std::this_thread::yield();
    }
    for (rms::QueueRef& queue : queues)
        rms::close(queue);
    for (std::thread& thread : threads)
        thread.join();
    state.SetItemsProcessed(expected);
}
BENCHMARK(BM_BusFanOut)->Arg(1)->Arg(4)->Arg(16)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    rms::initialize();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
