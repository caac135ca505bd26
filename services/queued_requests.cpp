#include "services/queued_requests.h"

#include <fmt/format.h>

#include "services/paced_requests.h"
#include "services/service_context.h"
#include "services/service_log.h"

namespace morva {

void RequestTickets::push(const std::string& source, Generation generation) {
  std::lock_guard lock(mutex_);
  tickets_.push_back({source, generation});
}

void RequestTickets::drop_last() {
  std::lock_guard lock(mutex_);
  if (!tickets_.empty()) tickets_.pop_back();
}

std::optional<Generation> RequestTickets::take(const std::string& source) {
  std::lock_guard lock(mutex_);
  if (tickets_.empty() || tickets_.front().source != source) return std::nullopt;
  const Generation generation = tickets_.front().generation;
  tickets_.pop_front();
  return generation;
}

void publish_ticketed_request(ServiceContext& context, SubscriptionIndex subscription, Generation generation,
                              std::initializer_list<rms::Event> events, const std::string& source) {
  RequestTickets& tickets = context.requestTickets[subscription];
  tickets.push(source, generation);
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
  const std::optional<Generation> queuedIn = context.requestTickets[subscription].take(source);
  if (!queuedIn && file) context.progress.queue_file(*file, file_bytes(source));
  if (!queuedIn) return current;
  if (*queuedIn == current) return queuedIn;
  if (file) context.progress.cancel_queued_file(*file, file_bytes(source));
  return std::nullopt;
}

bool cancelled_since(const ServiceContext& context, Generation generation) {
  return context.generation.load() != generation;
}

void cancel_queued_work(ServiceContext& context) {
  ++context.generation;
  publish_log(fmt::format("Cancelling {} queued files", context.progress.total().waiting()));
}

}  // namespace morva
