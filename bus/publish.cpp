#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "bus/accept_cache.h"
#include "bus/queue.h"
#include "bus/queue_page.h"
#include "bus/tag_pattern.h"
#include "bus/utf8.h"

namespace rms {
namespace {

std::size_t type_width(std::uint32_t typeClass) {
  switch (typeClass) {
    case TextData: return 0;
    case Int32Data: return sizeof(std::int32_t);
    case Int64Data: return sizeof(std::int64_t);
    case DoubleData: return sizeof(double);
    default:
      throw std::invalid_argument("rms::publish: type class " + std::to_string(typeClass) +
                                  " is none of 0, 12, 13 and 14");
  }
}

bool in_range(const Event& event) {
  return !event.tag().empty() && event.tag().size() <= MaxTagBytes && event.data().size() <= MaxDataBytes;
}

std::string_view block_view(const Arena& arena, RMsHandle handle) {
  const std::span<std::byte> bytes = arena.block_address(handle);
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

RMsHandle copy_to_block(Arena& arena, std::uint32_t sizeClass, std::string_view bytes) {
  const RMsHandle handle = arena.alloc_block(sizeClass, static_cast<std::uint32_t>(bytes.size()));
  if (handle != 0) std::memcpy(arena.block_address(handle).data(), bytes.data(), bytes.size());
  return handle;
}

// Copies an event into arena blocks; 0 when there is no room for them.
RMsItem store_event(Arena& arena, const Event& event) {
  const RMsHandle tag = copy_to_block(arena, ChooseClassByLength, event.tag());
  if (tag == 0 || event.data().empty()) return make_item(tag, 0);
  const RMsHandle data = copy_to_block(arena, event.type_class(), event.data());
  if (data == 0) {
    arena.free_block(tag);
    return 0;
  }
  return make_item(tag, data);
}

// The slot for index, attaching an overflow page when the index needs one;
// nullptr when the table is full or no page is left.
RMsItem* slot_for_push(Arena& arena, RMsQueue& queue, std::int32_t index) {
  if (index >= InlineSlots) {
    const std::int32_t overflowPage = (index - InlineSlots) / SlotsPerOverflowPage;
    if (overflowPage == queue.overflowPageCount) {
      if (static_cast<std::size_t>(queue.overflowPageCount) == OverflowPageLimit) return nullptr;
      const std::uint32_t page = arena.alloc_page();
      if (page == 0) return nullptr;
      queue.overflowTable[static_cast<std::size_t>(queue.overflowPageCount++)] = static_cast<std::uint16_t>(page);
    }
  }
  return &slot(arena, queue, index);
}

// For each event of a delivery, the queues that accept its tag. One list
// per thread, kept between deliveries so that publishing allocates nothing
// once it has grown.
std::vector<QueueSet>& accepting_lists() {
  thread_local std::vector<QueueSet> lists;
  return lists;
}

// The queues whose patterns accept a tag. Throws std::invalid_argument for
// a tag that is not valid UTF-8.
QueueSet accepting_queues(const Arena& arena, std::string_view tag) {
  AcceptCache& cache = accept_cache();
  if (const QueueSet* known = cache.find(tag)) return *known;
  if (!utf8::valid(tag)) throw std::invalid_argument("Target string is not valid UTF-8.");
  QueueSet accepting;
  for (std::uint32_t page = arena.root().firstQueue; page != 0; page = queue_at(arena, page).nextQueue)
    if (match_valid_tag(block_view(arena, queue_at(arena, page).pattern), tag)) accepting.set(page);
  cache.remember(tag, accepting);
  return accepting;
}

// A run stored past a queue's write index, not yet visible to its receiver;
// the queue's item lock stays held until the run is committed or undone.
struct StagedRun {
  RMsQueue* queue;
  std::int32_t first;
  std::int32_t end;
};

std::vector<StagedRun>& staged_lists() {
  thread_local std::vector<StagedRun> lists;
  return lists;
}

enum class Staging { Staged, Skipped, Backlogged, NoRoom };

// Frees what was stored of a run and lets its queue go.
void undo_run(Arena& arena, const StagedRun& run) {
  for (std::int32_t index = run.first; index < run.end; ++index) arena.free_item(slot(arena, *run.queue, index));
  unlock_items(*run.queue);
}

// Stores the events that the queue on page accepts past its write index.
// A closed queue is skipped; so is one whose pattern takes none of them. A
// queue holding `backlog` or more unreceived events (0: no limit) refuses
// the run, and so does one for which a block or slot is missing: whatever
// was stored is freed again and the item lock let go.
Staging stage_run(Arena& arena, std::uint32_t page, std::span<const Event> events, std::span<const QueueSet> accepting,
                  std::int32_t backlog, StagedRun& staged) {
  std::size_t k = 0;
  while (k < events.size() && !accepting[k].test(page)) ++k;
  if (k == events.size()) return Staging::Skipped;
  RMsQueue& queue = queue_at(arena, page);
  lock_items(queue);
  if (queue.stateFlags.load() != 0) {
    unlock_items(queue);
    return Staging::Skipped;
  }
  if (backlog > 0 && queue.available.load() >= backlog) {
    unlock_items(queue);
    return Staging::Backlogged;
  }
  staged = {&queue, queue.writeIndex, queue.writeIndex};
  for (; k < events.size(); ++k) {
    if (!accepting[k].test(page)) continue;
    RMsItem* target = slot_for_push(arena, queue, staged.end);
    const RMsItem item = target == nullptr ? 0 : store_event(arena, events[k]);
    if (item == 0) {
      undo_run(arena, staged);
      return Staging::NoRoom;
    }
    *target = item;
    ++staged.end;
  }
  return Staging::Staged;
}

// Makes a staged run visible and lets its queue go. The receiver is
// signalled only when nothing was available before: it waits only then, and
// whoever raised the count from 0 has woken it.
void commit_run(const StagedRun& run) {
  RMsQueue& queue = *run.queue;
  queue.writeIndex = run.end;
  bool wasEmpty = false;
  {
    std::lock_guard waitGuard(queue.mutex);
    wasEmpty = queue.available.fetch_add(run.end - run.first) <= 0;
  }
  unlock_items(queue);
  // Signalled with the item lock let go: the woken receiver needs it at once.
  if (wasEmpty) queue.condition.notify_one();
}

// Delivers a run to every open queue that accepts it, or to none. All the
// queues' copies are stored first, with their item locks held, and become
// visible together only once every copy has found room; so a refused run
// leaves no trace and may be published again.
Staging deliver(std::span<const Event> events, std::int32_t backlog) {
  Arena& arena = rms::arena();
  std::vector<QueueSet>& accepting = accepting_lists();
  std::vector<StagedRun>& staged = staged_lists();
  std::lock_guard rootGuard(arena.root().lock);
  const RMsRoot& root = arena.root();
  if (root.firstQueue == 0) return Staging::Skipped;  // no queue: the tags are not even examined
  accepting.clear();
  for (const Event& event : events) accepting.push_back(accepting_queues(arena, event.tag()));
  staged.clear();
  Staging outcome = Staging::Staged;
  for (std::uint32_t page = root.firstQueue; page != 0; page = queue_at(arena, page).nextQueue) {
    StagedRun run{};
    const Staging staging = stage_run(arena, page, events, accepting, backlog, run);
    if (staging == Staging::Staged) {
      staged.push_back(run);
    } else if (staging != Staging::Skipped) {
      outcome = staging;
      break;
    }
  }
  for (const StagedRun& run : staged) outcome == Staging::Staged ? commit_run(run) : undo_run(arena, run);
  return outcome;
}

[[noreturn]] void throw_no_room(std::span<const Event> events) {
  throw std::runtime_error("rms::publish: no room in the bus for \"" + std::string(events.front().tag()) + "\"");
}

void check_range(std::span<const Event> events) {
  for (const Event& event : events)
    if (!in_range(event))
      throw std::length_error(
          "rms::publish: an event needs a tag of 1 to 4096 bytes and "
          "at most 4096 bytes of data");
}

void deliver_or_throw(std::span<const Event> events) {
  check_range(events);
  if (deliver(events, 0) == Staging::NoRoom) throw_no_room(events);
}

// Where paced publishers wait for room. Whoever may have made room bumps
// the generation, but only while someone waits, so that receiving costs a
// single load otherwise. A waiter registers before it tries to deliver:
// whatever frees room after that try sees the registration, and the
// generation it bumps differs from the one the waiter read before the try.
class RoomSignal {
 public:
  class Waiting {
   public:
    explicit Waiting(RoomSignal& signal) : signal_(signal) { signal_.waiters_.fetch_add(1); }
    ~Waiting() { signal_.waiters_.fetch_sub(1); }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;

    std::uint64_t generation() const {
      std::lock_guard guard(signal_.mutex_);
      return signal_.generation_;
    }
    // Whether the generation moved on from `seen` within the time.
    template <class Duration>
    bool changes_within(std::uint64_t seen, Duration time) const {
      std::unique_lock guard(signal_.mutex_);
      return signal_.changed_.wait_for(guard, time, [&] { return signal_.generation_ != seen; });
    }
    void until_changed(std::uint64_t seen) const {
      std::unique_lock guard(signal_.mutex_);
      signal_.changed_.wait(guard, [&] { return signal_.generation_ != seen; });
    }

   private:
    RoomSignal& signal_;
  };

  void announce() {
    if (waiters_.load() == 0) return;
    {
      std::lock_guard guard(mutex_);
      ++generation_;
    }
    changed_.notify_all();
  }

 private:
  std::atomic<int> waiters_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t generation_ = 0;
};

RoomSignal& room_signal() {
  static RoomSignal signal;
  return signal;
}

template <class T>
std::array<char, 8> raw_bytes(T value) {
  std::array<char, 8> bytes{};
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

}  // namespace

Event::Event(std::string_view tag, std::string_view data, std::uint32_t typeClass)
    : tag_(tag), text_(data), typeClass_(typeClass) {
  const std::size_t width = type_width(typeClass);
  if (width != 0 && !data.empty() && data.size() != width)
    throw std::invalid_argument("rms::publish: data of type class " + std::to_string(typeClass) + " takes " +
                                std::to_string(width) + " bytes, not " + std::to_string(data.size()));
}

Event::Event(std::string_view tag, std::int32_t value)
    : tag_(tag), number_(raw_bytes(value)), numberWidth_(sizeof value), typeClass_(Int32Data) {}

Event::Event(std::string_view tag, std::int64_t value)
    : tag_(tag), number_(raw_bytes(value)), numberWidth_(sizeof value), typeClass_(Int64Data) {}

Event::Event(std::string_view tag, double value)
    : tag_(tag), number_(raw_bytes(value)), numberWidth_(sizeof value), typeClass_(DoubleData) {}

std::string_view Event::data() const {
  return numberWidth_ != 0 ? std::string_view{number_.data(), numberWidth_} : text_;
}

void publish(std::string_view tag, std::string_view data, std::uint32_t typeClass) {
  const Event event(tag, data, typeClass);
  deliver_or_throw({&event, 1});
}

void publish(std::string_view tag, std::int32_t value) {
  const Event event(tag, value);
  deliver_or_throw({&event, 1});
}

void publish(std::string_view tag, std::int64_t value) {
  const Event event(tag, value);
  deliver_or_throw({&event, 1});
}

void publish(std::string_view tag, double value) {
  const Event event(tag, value);
  deliver_or_throw({&event, 1});
}

void publish_group(std::span<const Event> events) { deliver_or_throw(events); }

void publish_group(std::initializer_list<Event> events) { publish_group(std::span(events.begin(), events.size())); }

void publish_group_paced(std::span<const Event> events, const Pace& pace) {
  check_range(events);
  const RoomSignal::Waiting waiting(room_signal());
  for (;;) {
    const std::uint64_t seen = waiting.generation();
    const Staging outcome = deliver(events, std::max(pace.backlog, 1));
    if (outcome == Staging::Staged || outcome == Staging::Skipped) return;
    if (outcome == Staging::Backlogged)
      waiting.until_changed(seen);
    else if (!waiting.changes_within(seen, pace.patience))
      throw_no_room(events);
  }
}

void publish_group_paced(std::initializer_list<Event> events, const Pace& pace) {
  publish_group_paced(std::span(events.begin(), events.size()), pace);
}

void announce_room() { room_signal().announce(); }

}  // namespace rms
