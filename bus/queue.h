#pragma once

// Queues, publishing and receiving.
//
// A subscriber owns a queue created for one tag pattern (see tag_pattern.h);
// publishing copies an event into every queue whose pattern accepts its tag.
// Every delivery runs under the arena's root lock, so all queues see events
// in one global order, each queue is first-in first-out, and queues receive
// an event in the order they were created. Lock order: root lock, then a
// queue's item lock, then its mutex.
//
// Worker loop. Each queue has exactly one receiving thread, which follows
// this protocol:
//   1. Repeat until the thread is asked to stop or the queue goes away.
//   2. Block in one receive, or, when a request spans several consecutive
//      events, in wait_available() followed by one receive per event.
//   3. If the reference is empty or no longer open(), leave the loop:
//      rms::close wakes a blocked receive, which then returns QueueClosed.
//   4. Handle the event(s); a failure the handler catches is reported as a
//      "Log" event and the loop goes on.
// The owner stops the worker with rms::close, joins it, and only then lets
// its QueueRef go, which tears the queue down.
//
// A request of several events should be published with publish_group: its
// events reach each queue next to each other, or not at all.
//
// Room. The arena is finite, and no event is ever dropped without a word: a
// publish either reaches every open queue that accepts it or none of them,
// and says so by throwing when there is no room. Publishers that produce
// requests by the thousand (a worker walking a dropped folder) publish
// paced instead: they wait while the receiving queues are backlogged or the
// arena is full, so that they never crowd the others out. Waiting is safe
// only where the receivers never wait for the publisher, directly or
// through others: never on a thread that receives from one of the queues
// the events go to, and never on a thread that others wait for (a window's
// thread that workers call into). Such threads publish unpaced and handle
// the refusal.

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace rms {

// Type classes of event data.
inline constexpr std::uint32_t TextData = 0;     // text or raw bytes
inline constexpr std::uint32_t Int32Data = 12;   // 4 bytes
inline constexpr std::uint32_t Int64Data = 13;   // 8 bytes; may carry an object handle
inline constexpr std::uint32_t DoubleData = 14;  // 8 bytes

// Tags of 1 to MaxTagBytes and data of up to MaxDataBytes are delivered.
inline constexpr std::size_t MaxTagBytes = 4096;
inline constexpr std::size_t MaxDataBytes = 4096;

// What a receive returns for a closed, released or missing queue.
inline constexpr int QueueClosed = -2;

// receive_fields selection bits.
inline constexpr int FieldInteger = 1;
inline constexpr int FieldTag = 2;

// A received value: alternatives in type-class order 12, 13, 14, then text
// for text data and for events without data.
using Value = std::variant<std::int32_t, std::int64_t, double, std::string>;

// One event to publish. The tag and text views must outlive the publish call.
class Event {
 public:
  // Throws std::invalid_argument for a type class other than TextData,
  // Int32Data, Int64Data or DoubleData, or typed data of the wrong width
  // (no data at all is always allowed).
  Event(std::string_view tag, std::string_view data = {}, std::uint32_t typeClass = TextData);
  Event(std::string_view tag, std::int32_t value);
  Event(std::string_view tag, std::int64_t value);
  Event(std::string_view tag, double value);

  std::string_view tag() const { return tag_; }
  std::string_view data() const;
  std::uint32_t type_class() const { return typeClass_; }

 private:
  std::string_view tag_;
  std::string_view text_;
  std::array<char, 8> number_{};  // a typed value's bytes
  std::uint8_t numberWidth_ = 0;  // their count; 0 when the data is text_
  std::uint32_t typeClass_ = TextData;
};

// A new queue for a tag pattern: its page index, or 0 when the pattern is
// empty or the arena is full. Throws the errors of rms::compile_pattern.
std::uint32_t create_queue(std::string_view pattern);

// Delivers one event to every open queue that accepts it, or to none.
// Throws std::invalid_argument "Target string is not valid UTF-8." for such
// a tag (when any queue exists), std::length_error for an empty or too long
// tag or too long data, the errors of the Event constructor, and
// std::runtime_error "rms::publish: no room in the bus for "<tag>"" when a
// queue that accepts it has no block or slot left; then no queue got it.
// Never waits for room.
void publish(std::string_view tag, std::string_view data = {}, std::uint32_t typeClass = TextData);
void publish(std::string_view tag, std::int32_t value);
void publish(std::string_view tag, std::int64_t value);
void publish(std::string_view tag, double value);

// Delivers a run of events under one hold of the root lock, so that no
// other event falls between them in any queue. Each queue gets all of the
// run's events that its pattern accepts; when the arena has no room for all
// the copies, no queue gets any and std::runtime_error "rms::publish: no
// room in the bus for "<first tag>"" is thrown. Nothing is delivered when any
// event has an invalid tag (std::invalid_argument) or a tag or data out of
// range (std::length_error). Never waits for room.
void publish_group(std::span<const Event> events);
void publish_group(std::initializer_list<Event> events);

// How a paced publisher waits.
struct Pace {
  // Waits while a queue that accepts the run holds this many unreceived
  // events or more (at least 1); a closed queue is not waited for.
  std::int32_t backlog;
  // While the arena has no room for the run, gives up once nothing at all
  // was received on the bus for this long: nothing else makes room.
  std::chrono::milliseconds patience;
};

// publish_group for publishers that must not outrun their receivers: waits
// until every queue that accepts the run holds fewer than pace.backlog
// events and the arena has room for it, then delivers as publish_group
// does. Throws as publish_group does, the no-room error once the patience
// runs out. See "Room" above for the threads that must not wait.
void publish_group_paced(std::span<const Event> events, const Pace& pace);
void publish_group_paced(std::initializer_list<Event> events, const Pace& pace);

// Receives the next event of a queue, blocking until there is one.
// Returns 0, or QueueClosed (tag and value emptied) when the queue is closed,
// released or not a live queue.
int receive(std::uint32_t queue, std::string& tag, Value& value);
// The data as text whatever its class, tag dropped: 1, or QueueClosed with
// empty text.
int receive_text(std::uint32_t queue, std::string& text);
// The first 8 bytes of the data as a little-endian integer, missing bytes
// read as 0; 0 for a closed queue or an event without data.
std::int64_t receive_int64(std::uint32_t queue);
// The tag (FieldTag) and/or the first 4 bytes of the data (FieldInteger) as
// selected: returns the selection, or QueueClosed. Throws
// std::invalid_argument for other selection bits.
int receive_fields(std::uint32_t queue, std::string& tag, std::int32_t& value, int selection);
// Returns once the queue holds an event or has been closed; takes nothing.
void wait_available(std::uint32_t queue);

// An owning reference to a queue: letting go of it (reset, assignment,
// destruction or rms::release) tears the queue down exactly once. The
// receiving thread must have left the queue by then.
class QueueRef {
 public:
  QueueRef() = default;
  explicit QueueRef(std::uint32_t queue) : queue_(queue) {}
  QueueRef(QueueRef&& other) noexcept : queue_(other.queue_.exchange(0)) {}
  QueueRef& operator=(QueueRef&& other);
  QueueRef(const QueueRef&) = delete;
  QueueRef& operator=(const QueueRef&) = delete;
  ~QueueRef() { reset(); }

  std::uint32_t get() const { return queue_.load(); }
  // Holds a queue that is neither closed nor released.
  bool open() const;
  // Takes another queue (or none) and tears the previous one down.
  void reset(std::uint32_t queue = 0);

  // The receive operations on the held queue; an empty reference returns
  // at once: QueueClosed with empty text, or 0 for receive_int64.
  int receive(std::string& tag, Value& value) const;
  int receive_text(std::string& text) const;
  std::int64_t receive_int64() const;
  int receive_fields(std::string& tag, std::int32_t& value, int selection) const;
  void wait_available() const;

  // receive_text, chained: ref >> folder >> keypic >> pin. Check open()
  // afterwards to learn whether the texts arrived.
  const QueueRef& operator>>(std::string& text) const;

 private:
  std::atomic<std::uint32_t> queue_{0};
};

// Closes the held queue: it takes no more events, pushes in progress drop
// theirs, and a blocked receive returns QueueClosed. Returns the queue's
// state flags afterwards (bit 0 closed, bit 31 released), 0 for an empty
// reference.
std::uint32_t close(QueueRef& ref);

// Empties the reference and tears its queue down: unreceived events, the
// overflow pages, the pattern and the page return to the arena.
void release(QueueRef& ref);

}  // namespace rms
