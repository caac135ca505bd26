/*
 * Receives events from a queue page in the arena. claim waits on the queue's condition variable
 * until available is positive and takes one count under the queue mutex. It then reads the slot at
 * readIndex and advances the index under the item lock. take wraps claim: it hands the item to a
 * converter while the item's blocks are still allocated, then frees them and calls announce_room,
 * also when the converter throws. The public receive functions and the QueueRef forwarders differ
 * only in which fields they copy out and what they leave in them when no event arrives.
 */
#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "bus/queue.h"
#include "bus/queue_page.h"

namespace rms {
namespace {

// The leading bytes of a block as a little-endian value; bytes the block
// does not have read as 0.
template <class T>
T leading_value(std::span<const std::byte> bytes) {
  // The zeroed buffer lets a block shorter than T fill only the low-address bytes: a 3-byte block
  // read as std::int32_t copies 3 bytes and leaves the fourth 0. memcpy reads the bytes without
  // needing the block to be aligned for T.
  std::array<std::byte, sizeof(T)> raw{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), raw.size()), raw.begin());
  T value;
  std::memcpy(&value, raw.data(), sizeof value);
  return value;
}

// Handle 0 stands for no block and gives empty text. Otherwise the whole block is copied,
// including any zero bytes inside it.
std::string block_text(const Arena& arena, RMsHandle handle) {
  if (handle == 0) return {};
  const std::span<std::byte> bytes = arena.block_address(handle);
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::span<const std::byte> data_bytes(const Arena& arena, RMsItem item) {
  const RMsHandle data = item_data(item);
  // No data block gives an empty span, which leading_value reads as 0.
  return data == 0 ? std::span<const std::byte>{} : arena.block_address(data);
}

// Waits for the next event and takes it off the queue; nothing when the
// queue is closed, released or not a queue at all. Taking the slot and
// advancing the read index happen together under the item lock, so an
// event is never handed out twice.
std::optional<RMsItem> claim(const Arena& arena, std::uint32_t page) {
  RMsQueue* queue = live_queue(arena, page);
  // A set closed or released flag refuses before any wait, so a receiver does not block on a queue
  // that is ending.
  if (queue == nullptr || queue->stateFlags.load() != 0) return std::nullopt;
  {
    std::unique_lock guard(queue->mutex);
    // The wait has no timeout. The predicate is rechecked after every wakeup, and the count is
    // decremented while the mutex is still held, so two receivers cannot both take the last event.
    queue->condition.wait(guard, [queue] { return queue->available.load() > 0; });
    queue->available.fetch_sub(1);
  }
  // Flags are checked again because the queue may have been closed or released while this receiver
  // waited.
  if (queue->stateFlags.load() != 0) return std::nullopt;
  ItemLockGuard itemGuard(*queue);
  // slot() expects the overflow page for readIndex to be attached; indices below writeIndex were
  // filled by a publisher.
  const RMsItem item = slot(arena, *queue, queue->readIndex);
  // When the read index catches up with the write index, both go back to 0 so the next pushes use
  // the inline slots again. For example, readIndex 4 becomes 5, equals writeIndex 5, and both
  // become 0.
  if (++queue->readIndex == queue->writeIndex)
    queue->readIndex = queue->writeIndex = 0;  // empty: start again at slot 0
  return item;
}

// Receives one event, hands it to convert while its blocks are still
// allocated, then frees them. Returns whether an event arrived.
template <class Convert>
bool take(std::uint32_t page, Convert convert) {
  // Page 0 is never a queue.
  if (page == 0) return false;
  Arena& arena = rms::arena();
  const std::optional<RMsItem> item = claim(arena, page);
  if (!item) return false;
  // If the converter throws, for example when a string assignment fails to allocate, the event's
  // blocks are still freed and publishers woken before the exception goes on.
  try {
    convert(arena, *item);
  } catch (...) {
    arena.free_item(*item);
    announce_room();
    throw;
  }
  arena.free_item(*item);
  // announce_room comes after free_item because room exists only once the blocks are back in the
  // arena.
  announce_room();
  return true;
}

Value to_value(const Arena& arena, RMsItem item) {
  const std::span<const std::byte> data = data_bytes(arena, item);
  // A missing data block and any class other than the three numeric ones are read as text, so no
  // data yields an empty string.
  switch (item_data(item) == 0 ? TextData : handle_class(item_data(item))) {
    case Int32Data: return leading_value<std::int32_t>(data);
    case Int64Data: return leading_value<std::int64_t>(data);
    case DoubleData: return leading_value<double>(data);
    default: return block_text(arena, item_data(item));
  }
}

}  // namespace

// Returns 0 when an event arrived. Otherwise it returns QueueClosed with tag emptied and value set
// to an empty string, so the caller never sees values from an earlier call.
int receive(std::uint32_t queue, std::string& tag, Value& value) {
  const bool arrived = take(queue, [&](const Arena& arena, RMsItem item) {
    tag = block_text(arena, item_tag(item));
    value = to_value(arena, item);
  });
  if (arrived) return 0;
  tag.clear();
  value = std::string{};
  return QueueClosed;
}

// Returns 1 when an event arrived, and QueueClosed with text emptied otherwise.
int receive_text(std::uint32_t queue, std::string& text) {
  const bool arrived =
      take(queue, [&](const Arena& arena, RMsItem item) { text = block_text(arena, item_data(item)); });
  if (arrived) return 1;
  text.clear();
  return QueueClosed;
}

// A closed queue and an event holding 0 both return 0.
std::int64_t receive_int64(std::uint32_t queue) {
  std::int64_t value = 0;
  take(queue, [&](const Arena& arena, RMsItem item) { value = leading_value<std::int64_t>(data_bytes(arena, item)); });
  return value;
}

int receive_fields(std::uint32_t queue, std::string& tag, std::int32_t& value, int selection) {
  // Bits other than FieldInteger and FieldTag throw before any event is taken. On arrival the
  // selection itself is returned, and only the selected outputs are written or cleared.
  if ((selection & ~(FieldInteger | FieldTag)) != 0)
    throw std::invalid_argument("rms::receive_fields: selection " + std::to_string(selection) +
                                " is not a combination of 1 (integer) and 2 (tag)");
  const bool arrived = take(queue, [&](const Arena& arena, RMsItem item) {
    if (selection & FieldTag) tag = block_text(arena, item_tag(item));
    if (selection & FieldInteger) value = leading_value<std::int32_t>(data_bytes(arena, item));
  });
  if (arrived) return selection;
  if (selection & FieldTag) tag.clear();
  if (selection & FieldInteger) value = 0;
  return QueueClosed;
}

// Waits like claim, but takes nothing and also returns once the queue is closed or released.
void wait_available(std::uint32_t queue) {
  if (queue == 0) return;
  RMsQueue* live = live_queue(arena(), queue);
  if (live == nullptr) return;
  std::unique_lock guard(live->mutex);
  live->condition.wait(guard, [live] { return live->available.load() > 0 || live->stateFlags.load() != 0; });
}

int QueueRef::receive(std::string& tag, Value& value) const { return rms::receive(get(), tag, value); }
int QueueRef::receive_text(std::string& text) const { return rms::receive_text(get(), text); }
std::int64_t QueueRef::receive_int64() const { return rms::receive_int64(get()); }

int QueueRef::receive_fields(std::string& tag, std::int32_t& value, int selection) const {
  return rms::receive_fields(get(), tag, value, selection);
}

void QueueRef::wait_available() const { rms::wait_available(get()); }

// The status is dropped; after a closed queue, text is left empty.
const QueueRef& QueueRef::operator>>(std::string& text) const {
  receive_text(text);
  return *this;
}

}  // namespace rms
