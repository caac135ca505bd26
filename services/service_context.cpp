#include "services/service_context.h"

#include <fmt/format.h>

#include <functional>
#include <mutex>
#include <stdexcept>

#include "bus/arena.h"
#include "services/checked_filesystem.h"
#include "services/unfinished_files.h"
#include "services/utc_text.h"

namespace morva {

namespace {

// The bus arena lives until the process ends, so a later start in the same
// process reuses it.
void initialize_bus_once(std::uint32_t pages) {
  static std::once_flag initialized;
  std::call_once(initialized, [pages] { rms::initialize(pages); });
}

// How often the kept keys of expired bindings and changed keypics are wiped.
constexpr std::chrono::seconds KeyCacheSweepPeriod{1};

std::uint32_t create_subscription_queue(std::string_view pattern) {
  const std::uint32_t queue = rms::create_queue(pattern);
  if (queue == 0) throw std::runtime_error(fmt::format("rms::create_queue failed for pattern \"{}\"", pattern));
  return queue;
}

bool started(const ServiceContext& context) {
  for (const Subscription& subscription : context.subscriptions)
    if (subscription.queue.get() != 0 || subscription.worker.joinable()) return true;
  return false;
}

}  // namespace

void start_services(ServiceContext& context, std::string_view homeFolder) {
  if (started(context)) throw std::logic_error("start_services: the services of this context are already started");

  // Absolute, so that it still names the same folder once the current
  // directory has moved.
  context.homePath = checked::absolute(std::filesystem::path(std::string(homeFolder)));
  if (!checked::exists(context.homePath)) {
    checked::create_directory(context.homePath);
    // Owner-only whatever the umask: the keypics below are the secret half of every key.
    std::filesystem::permissions(context.homePath, std::filesystem::perms::owner_all);
    checked::create_directory(context.homePath / ".keypics");
  }
  checked::current_path(context.homePath);

  initialize_bus_once(context.busPages);
  const auto& table = subscription_table();
  for (std::size_t index = 0; index < SubscriptionCount; ++index)
    context.subscriptions[index].queue.reset(create_subscription_queue(table[index].pattern));
  // Begun before the workers start, so that every write of this run is
  // younger than the search and left alone. The queues exist already, so the
  // event log receives what is removed.
  context.unfinishedFilesSweep = start_removing_unfinished_files(context.homePath);
  context.keyCache.start_sweeping([&context] { return ticks_since_1970(context.clock()); }, KeyCacheSweepPeriod);
  // Before the folder-open worker, which tells it the folder shown.
  context.folderFollower.start(context);
  for (std::size_t index = 0; index < SubscriptionCount; ++index)
    context.subscriptions[index].worker = std::jthread(table[index].worker, std::ref(context));
  context.dropHandOff.start(context);
}

void stop_services(ServiceContext& context) {
  context.dropHandOff.stop();
  context.folderFollower.stop();
  for (Subscription& subscription : context.subscriptions) {
    subscription.worker.request_stop();
    rms::close(subscription.queue);
  }
  context.unfinishedFilesSweep.request_stop();
  context.keyCache.stop();
}

ServiceContext::~ServiceContext() {
  // Closing first lets a context that was never stopped end its workers
  // instead of joining threads that wait on open queues.
  stop_services(*this);
  // They log and publish through the queues, which are released below.
  unfinishedFilesSweep = std::jthread();
  dropHandOff.join();
  folderFollower.join();
  for (auto subscription = subscriptions.rbegin(); subscription != subscriptions.rend(); ++subscription) {
    subscription->worker = std::jthread();  // requests stop and joins
    rms::release(subscription->queue);
  }
}

}  // namespace morva
