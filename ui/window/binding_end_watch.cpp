/*
 * Every second, check looks up the binding of the current directory and, when it ends soon, shows
 * the notice once for that folder and keypic pair, remembered in toldFolder_ and toldKeypic_. When
 * there is no binding or it no longer ends soon, the notice is hidden and the pair forgotten, so
 * the same binding can be told again later.
 */
#include "ui/window/binding_end_watch.h"

#include <fmt/format.h>

#include <exception>
#include <filesystem>
#include <utility>

#include "services/service_context.h"
#include "services/utc_text.h"
#include "ui/files/drive_paths.h"
#include "ui/window/binding_end_notice.h"
#include "ui/window/binding_time_left.h"

namespace morva {

namespace {

// The binding of the folder shown, without its PIN; none while the folder
// is going away.
BindingLookup binding_shown(ServiceContext& context) {
  // Any exception, from reading the current directory or from the lookup, yields a
  // default-constructed lookup instead.
  try {
    return find_binding(context, std::filesystem::current_path().string(), true);
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

std::string binding_end_notice_text(const BindingLookup& binding, const std::filesystem::path& home) {
  return fmt::format(
      "The binding of [{}] with {} ends within 30 seconds. Bind it again to go on working; the PIN is asked for "
      "again.",
      relative_to_home(binding.folder, home).string(), binding.keypic);
}

BindingEndWatch::BindingEndWatch(ServiceContext& context, BindingEndNotice& notice,
                                 std::function<void(const BindingLookup&)> bindAgain, QObject* parent)
    : QObject(parent), context_(context), notice_(notice), bindAgain_(std::move(bindAgain)) {
  connect(&timer_, &QTimer::timeout, this, &BindingEndWatch::check);
  timer_.start(1000);
}

void BindingEndWatch::check() {
  const BindingLookup binding = binding_shown(context_);
  const bool told = !toldFolder_.empty() && binding.found && binding.folder == toldFolder_ &&
                    binding.keypic == toldKeypic_;
  if (!binding.found || !binding_ends_soon(binding.expiry, ticks_since_1970(context_.clock()))) {
    // Ended, renewed or another folder shown: the notice has nothing to say.
    if (!toldFolder_.empty()) notice_.hide();
    toldFolder_.clear();
    toldKeypic_.clear();
    return;
  }
  // The same pair was already told: a notice the user closed is not shown again.
  if (told) return;
  if (!toldFolder_.empty()) notice_.hide();
  toldFolder_ = binding.folder;
  toldKeypic_ = binding.keypic;
  // The lambda keeps its own copy of the binding, so Bind again acts on the binding as it was when
  // told.
  notice_.show(QString::fromStdString(binding_end_notice_text(binding, context_.homePath)),
               [this, binding] { bindAgain_(binding); });
}

}  // namespace morva
