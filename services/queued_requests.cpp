/*
 * Tracks which queued requests a Cancel has overtaken. Publishers push one ticket per request into
 * a per-subscription first-in first-out deque that mirrors the bus queue. Workers pop that ticket
 * when they take the request and compare its generation with the current one. A request without a
 * ticket is treated as current and counted as queued when it arrives. cancel_queued_work advances
 * the generation.
 */
#include "services/queued_requests.h"

#include <fmt/format.h>

#include <filesystem>
#include <system_error>
#include <utility>

#include "services/paced_requests.h"
#include "services/service_context.h"
#include "services/service_log.h"

namespace morva {

void RequestTickets::push(Ticket ticket) {
  std::lock_guard lock(mutex_);
  tickets_.push_back(std::move(ticket));
}

void RequestTickets::drop_last() {
  std::lock_guard lock(mutex_);
  if (!tickets_.empty()) tickets_.pop_back();
}

std::optional<RequestTickets::Ticket> RequestTickets::take(const std::string& source) {
  std::lock_guard lock(mutex_);
  // Only the front is compared, since the bus queue is first-in first-out. A request whose source
  // differs from the front came without a ticket and leaves the deque untouched.
  if (tickets_.empty() || tickets_.front().source != source) return std::nullopt;
  Ticket ticket = std::move(tickets_.front());
  tickets_.pop_front();
  return ticket;
}

void publish_ticketed_request(ServiceContext& context, SubscriptionIndex subscription, Generation generation,
                              std::initializer_list<rms::Event> events, const std::string& source,
                              CountedFiles counted) {
  RequestTickets& tickets = context.requestTickets[subscription];
  // The ticket goes in before the publish, so a worker that takes the request at once finds it.
  tickets.push({source, generation, counted});
  try {
    publish_request(events);
  } catch (...) {
    tickets.drop_last();
    throw;
  }
}

std::optional<Generation> take_request(ServiceContext& context, SubscriptionIndex subscription,
                                       const std::string& source, std::optional<WorkKind> file) {
  const Generation current = context.generation.load();
  const std::optional<RequestTickets::Ticket> ticket = context.requestTickets[subscription].take(source);
  // A request without a ticket was never counted by a publisher, so it counts as queued now.
  if (!ticket && file) context.progress.queue_file(*file, file_bytes(source));
  if (!ticket) return current;
  if (ticket->generation == current) return current;
  // The ticket is from an older generation: the file, counted when it was published, now counts as
  // cancelled.
  if (file) cancel_queued_file(context, *file, source);
  return std::nullopt;
}

TakenEntry take_dropped_entry(ServiceContext& context, SubscriptionIndex subscription, const std::string& source,
                              WorkKind kind) {
  if (std::optional<RequestTickets::Ticket> ticket = context.requestTickets[subscription].take(source))
    return {ticket->generation, ticket->counted};
  const CountedFiles counted = count_dropped_entry(source);
  context.progress.queue_files(kind, counted.files, counted.bytes);
  return {context.generation.load(), counted};
}

CountedFiles count_dropped_entry(const std::string& source) {
  namespace fs = std::filesystem;
  // A file counts as one, at its own size. A folder is walked, skipping folders it may not read
  // and any .keypics subtree.
  if (counts_as_file(source)) return {1, file_bytes(source)};
  CountedFiles counted;
  std::error_code error;
  fs::recursive_directory_iterator entry(source, fs::directory_options::skip_permission_denied, error);
  // An error when the walk opens or advances ends the walk and keeps the count reached so far.
  for (; !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
    if (entry->path().filename() == ".keypics") {
      entry.disable_recursion_pending();
    } else if (std::error_code unreadable; !entry->is_directory(unreadable)) {
      ++counted.files;
      counted.bytes += file_bytes(entry->path());
    }
  }
  return counted;
}

void cancel_queued_file(ServiceContext& context, WorkKind kind, const std::string& file) {
  log_cancelled(file);
  context.progress.cancel_queued_file(kind, file_bytes(file));
}

bool cancelled_since(const ServiceContext& context, Generation generation) {
  return context.generation.load() != generation;
}

void cancel_queued_work(ServiceContext& context) {
  // After the increment, every ticket pushed before it compares unequal in take_request and
  // cancelled_since.
  ++context.generation;
  publish_log(fmt::format("Cancelling {} queued files", context.progress.total().waiting()));
}

}  // namespace morva
