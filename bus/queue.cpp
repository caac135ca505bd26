/*
 * Creates and removes bus queues. Each queue is built in place on its own arena page, with its
 * compiled pattern in an arena block, and is kept in the root's doubly linked list. create_queue
 * stores the pattern before it links the page at the tail under the root lock. close only marks
 * the queue and wakes its receiver. Teardown runs when a QueueRef lets go of the page, and the
 * magic swap makes it run once.
 */
#include "bus/queue.h"

#include <cstring>
#include <new>

#include "bus/accept_cache.h"
#include "bus/queue_page.h"
#include "bus/tag_pattern.h"

namespace rms {
namespace {

// Stores a compiled pattern in an arena block; 0 when there is no room.
RMsHandle store_pattern(Arena& arena, const std::string& compiled) {
  const RMsHandle handle = arena.alloc_block(ChooseClassByLength, static_cast<std::uint32_t>(compiled.size()));
  if (handle != 0) std::memcpy(arena.block_address(handle).data(), compiled.data(), compiled.size());
  return handle;
}

void link_at_tail(Arena& arena, std::uint32_t page) {
  RMsRoot& root = arena.root();
  RMsQueue& queue = queue_at(arena, page);
  queue.previousQueue = root.lastQueue;
  queue.nextQueue = 0;
  if (root.lastQueue != 0)
    queue_at(arena, root.lastQueue).nextQueue = page;
  else
    root.firstQueue = page;
  root.lastQueue = page;
  // Cached accepting sets were computed over the old list, and the new queue may accept those same
  // tags.
  accept_cache().forget_all();
}

void unlink(Arena& arena, std::uint32_t page) {
  RMsRoot& root = arena.root();
  const RMsQueue& queue = queue_at(arena, page);
  if (queue.previousQueue != 0)
    queue_at(arena, queue.previousQueue).nextQueue = queue.nextQueue;
  else
    root.firstQueue = queue.nextQueue;
  if (queue.nextQueue != 0)
    queue_at(arena, queue.nextQueue).previousQueue = queue.previousQueue;
  else
    root.lastQueue = queue.previousQueue;
}

// Returns everything the queue holds to the arena. The whole teardown runs
// under the root lock, so no publisher can reach the queue meanwhile.
void tear_down(Arena& arena, std::uint32_t page) {
  std::lock_guard rootGuard(arena.root().lock);
  unlink(arena, page);
  RMsQueue& queue = queue_at(arena, page);
  {
    ItemLockGuard itemGuard(queue);
    // Only the slots from the read index up to the write index still hold unreceived items.
    for (std::int32_t index = queue.readIndex; index < queue.writeIndex; ++index)
      arena.free_item(slot(arena, queue, index));
    queue.readIndex = queue.writeIndex = 0;
    queue.stateFlags.store(0);
  }
  // Overflow pages are freed after the items, because slots past the inline ones live in them.
  for (std::int32_t k = 0; k < queue.overflowPageCount; ++k)
    arena.free_page(queue.overflowTable[static_cast<std::size_t>(k)]);
  queue.overflowPageCount = 0;
  arena.free_block(queue.pattern);
  {
    std::lock_guard waitGuard(queue.mutex);
    queue.available.store(0);
  }
  queue.condition.notify_all();
  // The queue was built with placement new, so its destructor is run by hand before the page is
  // freed.
  queue.~RMsQueue();
  arena.free_page(page);
  // The freed blocks and pages may be the room a paced publisher is waiting for.
  announce_room();
}

// Marks a queue released; the first to swap its magic away tears it down.
void release_queue(std::uint32_t page) {
  Arena& arena = rms::arena();
  RMsQueue* queue = live_queue(arena, page);
  if (queue == nullptr) return;
  queue->stateFlags.fetch_or(QueueReleasedFlag);
  // Only the caller that swaps out QueueMagic tears the queue down; a racing or repeated release
  // finds 0.
  if (queue->magic.exchange(0) == QueueMagic) tear_down(arena, page);
}

}  // namespace

std::uint32_t create_queue(std::string_view pattern) {
  Arena& arena = rms::arena();
  const std::uint32_t page = arena.alloc_page();
  if (page == 0) return 0;
  RMsHandle compiled = 0;
  // A throwing compile frees the page before the error goes on. An empty compiled text leaves
  // compiled at 0, so 0 is returned.
  try {
    const std::string text = compile_pattern(pattern);
    if (!text.empty()) compiled = store_pattern(arena, text);
  } catch (...) {
    arena.free_page(page);
    throw;
  }
  if (compiled == 0) {
    arena.free_page(page);
    return 0;
  }
  RMsQueue* queue = new (arena.page_address(page)) RMsQueue{};
  queue->pattern = compiled;
  std::lock_guard guard(arena.root().lock);
  link_at_tail(arena, page);
  return page;
}

std::uint32_t close(QueueRef& ref) {
  const std::uint32_t page = ref.get();
  RMsQueue* queue = page == 0 ? nullptr : live_queue(arena(), page);
  if (queue == nullptr) return 0;
  // fetch_or returns the old flags, so the closed bit is ORed in again to report the state
  // afterwards.
  const std::uint32_t flags = queue->stateFlags.fetch_or(QueueClosedFlag) | QueueClosedFlag;
  {
    std::lock_guard guard(queue->mutex);
    // The count is raised under the mutex, as commit_run does, before the receiver is woken.
    queue->available.fetch_add(1);
  }
  queue->condition.notify_one();
  announce_room();  // a publisher waiting for this queue's backlog goes on without it
  return flags;
}

void release(QueueRef& ref) { ref.reset(); }

QueueRef& QueueRef::operator=(QueueRef&& other) {
  reset(other.queue_.exchange(0));
  return *this;
}

void QueueRef::reset(std::uint32_t queue) {
  const std::uint32_t previous = queue_.exchange(queue);
  // Resetting to the queue already held keeps it instead of tearing it down.
  if (previous != 0 && previous != queue) release_queue(previous);
}

bool QueueRef::open() const {
  const std::uint32_t page = get();
  const RMsQueue* queue = page == 0 ? nullptr : live_queue(arena(), page);
  return queue != nullptr && queue->stateFlags.load() == 0;
}

}  // namespace rms
