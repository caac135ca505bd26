/*
 * Keeps the folder bindings in the context's `bindings` map under `bindingsLock`, and keeps the
 * key cache in step with them. find_binding walks from a folder up through its parents, erases the
 * expired entries it meets, and on a full lookup extends a binding that is about to run out.
 * end_binding and end_all_bindings remove entries and the keys cached for them. New bindings from
 * bind_folder and bind_worker go through bind_folder_unless_ended, which compares the
 * `bindingEnds` counter taken when the request came with its value under the lock, so an
 * end_all_bindings in between cancels them. The log lines are published after the lock is
 * released.
 */
#include "services/bindings.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <utility>

#include "services/binding_not_made.h"
#include "services/file_engine.h"
#include "services/file_identity.h"
#include "services/main_window.h"
#include "services/secret_tags.h"
#include "services/service_context.h"
#include "services/service_log.h"
#include "services/utc_text.h"
#include "services/worker_loop.h"

namespace morva {

namespace {

// One tick is 100 ns, so a second holds 10,000,000 ticks.
constexpr std::int64_t TicksPerSecond = 10'000'000;
// 0001-01-01 00:00:00 and 9999-12-31 23:59:59 UTC: the expiries that the
// calendar text can show and that cannot overflow as ticks.
constexpr std::int64_t FirstExpirySecond = -62'135'596'800;
// Times 10,000,000 the bounds give about -6.2e17 and 2.5e18 ticks, both well inside the signed
// 64-bit range.
constexpr std::int64_t LastExpirySecond = 253'402'300'799;

}  // namespace

std::int64_t expiry_ticks(std::int64_t expirySeconds) {
  // The clamp comes before the multiplication, so no input can overflow: INT64_MAX seconds becomes
  // 253,402,300,799 and then 2,534,023,007,990,000,000 ticks.
  return std::clamp(expirySeconds, FirstExpirySecond, LastExpirySecond) * TicksPerSecond;
}

BindingLookup find_binding(ServiceContext& context, std::string_view folder, bool probe) {
  std::filesystem::path current{std::string(folder)};
  while (true) {
    // The lock is taken again on each step up, and it is still held while the home folder is
    // compared.
    std::lock_guard lock(context.bindingsLock);
    const auto entry = context.bindings.find(current.string());
    if (entry != context.bindings.end()) {
      const std::int64_t now = ticks_since_1970(context.clock());
      Binding& binding = entry->second;
      // A binding is valid only while `now` is strictly before its expiry, so one that expires
      // exactly now is treated as expired.
      if (now < binding.expiry) {
        if (probe) {
          BindingLookup answer;
          answer.expiry = binding.expiry;
          answer.keypic = binding.keypic;
          answer.folder = entry->first;
          answer.found = true;
          return answer;
        }
        // A binding with 3 s left becomes valid until now + 13 s, while one with 15 s left is not
        // changed. Repeated lookups can therefore keep a binding in use alive.
        if (binding.expiry - now < BindingExtensionTicks) binding.expiry += BindingExtensionTicks;
        return BindingLookup{binding.expiry, binding.pin, binding.keypic, entry->first, true};
      }
      // An expired entry is dropped together with its keys, and the walk goes on upward, so a
      // valid binding above it can still govern.
      context.keyCache.forget_folder(entry->first);
      context.bindings.erase(entry);
    }
    // This check comes after the home folder's own entry has been looked at, so the home binding
    // counts but nothing above it does.
    if (same_file_object(current, context.homePath)) return BindingLookup{};
    std::filesystem::path parent = current.parent_path();
    // The walk stops when there is no parent: an empty parent for a relative path, or the root
    // being its own parent.
    if (parent.empty() || parent == current) return BindingLookup{};
    current = std::move(parent);
  }
}

bool any_valid_binding(ServiceContext& context, std::int64_t nowTicks) {
  std::lock_guard lock(context.bindingsLock);
  return std::any_of(context.bindings.begin(), context.bindings.end(),
                     [nowTicks](const auto& entry) { return nowTicks < entry.second.expiry; });
}

bool end_binding(ServiceContext& context, std::string_view folder) {
  // A probe does not extend the binding. It takes the lock itself, so it is called before this
  // function takes the lock.
  const BindingLookup governing = find_binding(context, folder, true);
  if (!governing.found) return false;
  {
    std::lock_guard lock(context.bindingsLock);
    context.keyCache.forget_folder(governing.folder);
    // The entry is erased by the folder it was found under, which may be a parent of `folder`.
    context.bindings.erase(governing.folder);
  }
  publish_log(fmt::format("Ended the binding of {}", governing.folder));
  return true;
}

namespace {

// Makes the binding unless all bindings were ended since the request came
// (`endsAtRequest`): a binding asked for before the desk was left must not
// outlive that.
void bind_folder_unless_ended(ServiceContext& context, std::string folder, std::string keypic, SecretText pin,
                              std::int64_t expirySeconds, std::uint64_t endsAtRequest) {
  const std::int64_t expiry = expiry_ticks(expirySeconds);
  // The keys of the binding replaced go; those harvested for this one may stay.
  const auto keptShape = binding_pool_shape(context, BindingLookup{expiry, pin, keypic, folder, true});
  bool made = false;
  {
    std::lock_guard lock(context.bindingsLock);
    // A changed `bindingEnds` means end_all_bindings ran after the request was taken, so the
    // binding is not made.
    if (context.bindingEnds == endsAtRequest) {
      context.keyCache.forget_folder(folder, keptShape);
      // insert_or_assign replaces any binding the folder already had.
      context.bindings.insert_or_assign(std::move(folder), Binding{expiry, std::move(pin), keypic});
      made = true;
    }
  }
  if (made)
    publish_log(fmt::format("Creating binding for PIN {} valid until {} UTC", SecretMask, utc_text_with_ticks(expiry)));
  else
    log_binding_not_made(keypic);
}

}  // namespace

void bind_folder(ServiceContext& context, std::string folder, std::string keypic, SecretText pin,
                 std::int64_t expirySeconds) {
  // The counter is read at the moment of the call, so only an end that happens during this call
  // cancels the binding.
  bind_folder_unless_ended(context, std::move(folder), std::move(keypic), std::move(pin), expirySeconds,
                           context.bindingEnds);
}

void log_binding_not_made(std::string_view keypic) {
  publish_log(fmt::format("ERROR: No binding with {} was made: all bindings were ended meanwhile", keypic));
}

std::size_t end_all_bindings(ServiceContext& context, std::string_view reason) {
  std::size_t ended = 0;
  {
    std::lock_guard lock(context.bindingsLock);
    const std::int64_t now = ticks_since_1970(context.clock());
    // Only valid bindings are counted. With three entries, one of them expired, the log says
    // "Ended 2 bindings" even though all three are cleared.
    ended = static_cast<std::size_t>(std::count_if(context.bindings.begin(), context.bindings.end(),
                                                   [now](const auto& entry) { return now < entry.second.expiry; }));
    // The counter is raised under the lock, so any request that captured the old value and has not
    // yet stored its binding sees a mismatch.
    ++context.bindingEnds;
    context.bindings.clear();  // the PINs are wiped as they go
    context.keyCache.forget_all();
  }
  publish_log(fmt::format("Ended {} binding{}: {}", ended, ended == 1 ? "" : "s", reason));
  return ended;
}

void bind_worker(std::stop_token stop, ServiceContext& context) {
  run_worker_loop(
      stop, context.subscriptions[BindSubscription].queue,
      [&context](RequestReader& reader) {
        // The counter is read before the request is parsed and checked, so an end that happens
        // during the weak-keypic check also cancels this request.
        const std::uint64_t endsAtRequest = context.bindingEnds;
        std::string folder = reader.text();
        std::string keypic = reader.text();
        SecretText pin = reader.text();  // the received string is wiped
        const std::int64_t expirySeconds = reader.int64();
        const BindingLookup binding{expiry_ticks(expirySeconds), pin, keypic, folder, true};
        // The keys of the binding replaced go, also when this one is refused;
        // those that the window's check harvested for this one stay.
        context.keyCache.forget_folder(folder, binding_pool_shape(context, binding));
        // Keys from a keypic without detail are keys that anyone can reproduce.
        if (const auto weak = weak_keypic_message(context, binding)) {
          // A refused request stops here, but the folder's earlier keys were already forgotten
          // above.
          publish_log("ERROR: " + *weak);
          report_refusal({RefusalKind::NotBound, keypic, *weak, std::nullopt});
          return;
        }
        bind_folder_unless_ended(context, std::move(folder), std::move(keypic), std::move(pin), expirySeconds,
                                 endsAtRequest);
      },
      log_failure_with("ERROR: "));
}

}  // namespace morva
