#include <cstring>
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

// Appends the events that the queue on page accepts. They are stored past
// the write index first and become visible together; when one of them finds
// no room, the ones stored so far are freed and the queue gets none. The
// receiver is signalled only when nothing was available before: it waits
// only then, and whoever raised the count from 0 has woken it.
void push_run(Arena& arena, std::uint32_t page, std::span<const Event> events, std::span<const QueueSet> accepting) {
  const auto accepts = [&](std::size_t k) { return accepting[k].test(page) && in_range(events[k]); };
  std::size_t k = 0;
  while (k < events.size() && !accepts(k)) ++k;
  if (k == events.size()) return;
  RMsQueue& queue = queue_at(arena, page);
  bool wasEmpty = false;
  {
    ItemLockGuard itemGuard(queue);
    if (queue.stateFlags.load() != 0) return;
    const std::int32_t first = queue.writeIndex;
    std::int32_t end = first;
    for (; k < events.size(); ++k) {
      if (!accepts(k)) continue;
      RMsItem* target = slot_for_push(arena, queue, end);
      const RMsItem item = target == nullptr ? 0 : store_event(arena, events[k]);
      if (item == 0) {
        for (std::int32_t index = first; index < end; ++index) arena.free_item(slot(arena, queue, index));
        return;
      }
      *target = item;
      ++end;
    }
    queue.writeIndex = end;
    std::lock_guard waitGuard(queue.mutex);
    wasEmpty = queue.available.fetch_add(end - first) <= 0;
  }
  // Signalled with the item lock let go: the woken receiver needs it at once.
  if (wasEmpty) queue.condition.notify_one();
}

void deliver(std::span<const Event> events) {
  Arena& arena = rms::arena();
  std::vector<QueueSet>& accepting = accepting_lists();
  std::lock_guard rootGuard(arena.root().lock);
  const RMsRoot& root = arena.root();
  if (root.firstQueue == 0) return;  // no queue: the tags are not even examined
  accepting.clear();
  for (const Event& event : events) accepting.push_back(accepting_queues(arena, event.tag()));
  for (std::uint32_t page = root.firstQueue; page != 0; page = queue_at(arena, page).nextQueue)
    push_run(arena, page, events, accepting);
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
  deliver({&event, 1});
}

void publish(std::string_view tag, std::int32_t value) {
  const Event event(tag, value);
  deliver({&event, 1});
}

void publish(std::string_view tag, std::int64_t value) {
  const Event event(tag, value);
  deliver({&event, 1});
}

void publish(std::string_view tag, double value) {
  const Event event(tag, value);
  deliver({&event, 1});
}

void publish_group(std::span<const Event> events) {
  for (const Event& event : events)
    if (!in_range(event))
      throw std::length_error(
          "rms::publish_group: an event needs a tag of 1 to 4096 bytes and "
          "at most 4096 bytes of data");
  deliver(events);
}

void publish_group(std::initializer_list<Event> events) { publish_group(std::span(events.begin(), events.size())); }

}  // namespace rms
