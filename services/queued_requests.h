#pragma once

// Cancelling the file work that waits: the user's Cancel drops every request
// queued before it that no worker has started, wherever it waits (the drop
// hand-off, the bus queues of the dropped-entry and file workers, the folder
// walks, the file pool's backlog), while a started file finishes and work
// queued after the Cancel goes on.
//
// The bus is not searched: a Cancel only starts a new generation, and each
// request remembers the generation it was queued in. A request that reaches
// a worker from an older generation is skipped. The bus queues are
// first-in first-out, so the publishers of requests keep a ticket per
// request in publishing order beside the queue, and the worker that takes a
// request takes its ticket.

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>

#include "bus/queue.h"
#include "services/subscription_table.h"
#include "services/work_progress.h"

namespace morva {

struct ServiceContext;

// Generation of the requests being queued now; each Cancel starts a new one.
using Generation = std::uint64_t;

// Files counted as queued together, such as those of a dropped folder.
struct CountedFiles {
  std::int64_t files = 0;
  std::uint64_t bytes = 0;
};

// The tickets of the requests waiting in one bus queue, in queue order: the
// request's source text, the generation it was queued in, and for a dropped
// entry the files it was counted as.
class RequestTickets {
 public:
  struct Ticket {
    std::string source;
    Generation generation;
    CountedFiles counted;
  };

  void push(Ticket ticket);
  // The last request pushed never reached the bus.
  void drop_last();
  // The ticket of the request just taken from the queue, by its source;
  // nothing for a request that a publisher outside the services put in
  // without a ticket.
  std::optional<Ticket> take(const std::string& source);

 private:
  std::mutex mutex_;
  std::deque<Ticket> tickets_;
};

// Publishes a request of the form "<source>, <destination>" into the queue
// of `subscription`, paced, with a ticket of the generation of the work it
// comes from (a drop, a folder walk), and for a dropped entry the files it
// was counted as. Throws what publish_request throws.
void publish_ticketed_request(ServiceContext& context, SubscriptionIndex subscription, Generation generation,
                              std::initializer_list<rms::Event> events, const std::string& source,
                              CountedFiles counted = {});

// For a worker that has just taken a request from its queue: the generation
// it was queued in (the current one for a request without a ticket), or
// nothing when a Cancel came after it was queued. A request
// of one file, counted as `file`, counts as cancelled then; one that came
// without a ticket counts as queued now.
std::optional<Generation> take_request(ServiceContext& context, SubscriptionIndex subscription,
                                       const std::string& source, std::optional<WorkKind> file);

// A dropped entry that its worker has just taken: the generation it was
// queued in and the files it was counted as (counted now, see
// count_dropped_entry, when it came without a ticket).
struct TakenEntry {
  Generation generation;
  CountedFiles counted;
};
TakenEntry take_dropped_entry(ServiceContext& context, SubscriptionIndex subscription, const std::string& source,
                              WorkKind kind);

// The files a dropped entry holds as its walk will find them: a file is
// one, a folder the files below it, keypic folders left out. Reads what it
// can and never throws.
CountedFiles count_dropped_entry(const std::string& source);

// Logs "Cancelled <file>" and counts the queued file as cancelled.
void cancel_queued_file(ServiceContext& context, WorkKind kind, const std::string& file);

// Whether a request of `generation` was cancelled since.
bool cancelled_since(const ServiceContext& context, Generation generation);

// The user's Cancel: logs "Cancelling N queued files" with the files that
// wait now and starts a new generation. The files that run stop too, where
// the work on them can stop, and leave no output.
void cancel_queued_work(ServiceContext& context);

}  // namespace morva
