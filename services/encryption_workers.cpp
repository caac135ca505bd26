#include "services/encryption_workers.h"

#include <fmt/format.h>

#include <filesystem>
#include <optional>

#include "engine/key_engine.h"
#include "services/bindings.h"
#include "services/checked_filesystem.h"
#include "services/drive_bounds.h"
#include "services/drive_paths.h"
#include "services/file_engine.h"
#include "services/file_identity.h"
#include "services/file_placement.h"
#include "services/file_work_pool.h"
#include "services/folder_fan_out.h"
#include "services/main_window.h"
#include "services/name_conflicts.h"
#include "services/queued_requests.h"
#include "services/service_context.h"
#include "services/service_log.h"
#include "services/source_file.h"
#include "services/worker_loop.h"

namespace morva {

namespace fs = std::filesystem;

namespace {

constexpr FanOutTags EncryptionTags{"EncryptFileSrc", "EncryptFileDst", EncryptFileSubscription, WorkKind::Encryption};

// True: a file handed on is accounted for from here on.
bool expand_drop(ServiceContext& context, std::stop_token stop, const DroppedEntry& entry, const std::string& source,
                 const std::string& destination) {
  require_no_link_out_of_drive(context, source, "nothing encrypted");
  if (checked::is_folder(source))
    fan_out_folder(context, stop, entry, source, destination, EncryptionTags);
  else
    hand_on_file(context, entry.generation, EncryptionTags, source, destination);
  return true;
}

// The drive file that encrypting `source` into `destination` makes; throws
// when the request may not be carried out.
fs::path checked_output(const ServiceContext& context, const std::string& source, const std::string& destination) {
  require_inside_drive(context, destination, "nothing encrypted");
  fs::path output = fs::path(destination) / entry_name(source);
  require_new_drive_entry(output, "nothing encrypted");
  require_no_link_out_of_drive(context, source, "nothing encrypted");
  return output;
}

// Encrypts with the binding found; the output takes its name, as `taken`
// says, only once it is complete.
bool encrypt_with_binding(ServiceContext& context, const BindingLookup& binding, const std::string& source,
                          const fs::path& output, TakenName taken, const StreamWatch& watch) {
  const fs::path sourcePath(source);
  if (same_existing_file_object(sourcePath, output)) {
    publish_log(fmt::format("ERROR: '{}' is already in the drive; not encrypted over itself", source));
    report_refusal({RefusalKind::NotEncrypted, sourcePath, "it is already in the drive", std::nullopt});
    return false;
  }
  const auto arguments = file_operation_arguments(FileDirection::Encrypt, binding, context, source, output.string());
  publish_log(fmt::format("Encrypting {}...", source));
  KeyEngine engine;
  prepare_engine(context, binding, engine, arguments);
  engine.watch = watch;
  // The drive file keeps its source's date, set before it appears.
  engine.outputKeepsInputTime = true;
  const SourceFile input(context, sourcePath, "nothing encrypted");
  // The engine's own writer replaces; any other way of taking the name goes
  // through a temporary file of ours that then claims it.
  std::optional<FileInTheMaking> made;
  if (taken != TakenName::Replace) made.emplace(output);
  const fs::path written = made ? made->temporary() : output;
  const std::int64_t encryptMillis =
      milliseconds_taken([&engine, &input, &written] { engine.encrypt(input.path().string(), written.string()); });
  publish_log(fmt::format("... encrypt took {}ms", encryptMillis));
  const fs::path placed = made ? made->take_name(taken) : output;
  log_name_taken(sourcePath, output, placed);
  if (is_current_directory(output.parent_path()))
    if (const auto window = main_window()) window->InsertFileItem(placed, false);
  return true;
}

bool encrypt_into(ServiceContext& context, const std::string& source, const std::string& destination, TakenName taken,
                  const StreamWatch& watch) {
  const fs::path output = checked_output(context, source, destination);
  const BindingLookup binding = find_binding(context, destination, false);
  if (!binding.found) {
    publish_log(fmt::format("ERROR: no valid binding available on encrypt of '{}'", source));
    return false;
  }
  try {
    return encrypt_with_binding(context, binding, source, output, taken, watch);
  } catch (const StreamStopped&) {
    throw;
  } catch (const std::exception& error) {
    publish_log("QuorVane encrypt exception:" + std::string(error.what()));
    report_refusal({RefusalKind::NotEncrypted, source, error.what(), std::nullopt});
  }
  return false;
}

// A dropped file is asked about before any work when its name is taken,
// unless it cannot be encrypted anyway for want of a binding.
void encrypt_dropped_file(ServiceContext& context, const std::string& source, const std::string& destination,
                          const StreamWatch& watch) {
  run_dropped_file(
      context, WorkKind::Encryption, source,
      [&]() -> std::optional<fs::path> {
        fs::path output = checked_output(context, source, destination);
        if (!find_binding(context, destination, true).found) return std::nullopt;
        return output;
      },
      [&](TakenName taken, const StreamWatch& counting) {
        return encrypt_into(context, source, destination, taken, counting);
      },
      watch);
}

}  // namespace

void encrypt_unknown_worker(std::stop_token stop, ServiceContext& context) {
  run_worker_loop(stop, context.subscriptions[EncryptUnknownSubscription].queue,
                  text_pair_handler([&context, stop](const std::string& source, const std::string& destination) {
                    expand_dropped_entry(context, EncryptUnknownSubscription, WorkKind::Encryption, source,
                                         [&](const DroppedEntry& entry) {
                                           return expand_drop(context, stop, entry, source, destination);
                                         });
                  }),
                  log_failure_with("ERROR: "));
}

// Each file is encrypted on a thread of the pool; each looks up its binding
// when its turn comes. Files taken from the queue are finished before the
// worker ends, except those that a Cancel drops from the pool's backlog.
void encrypt_file_worker(std::stop_token stop, ServiceContext& context) {
  FileWorkPool files(file_work_threads(), log_failure_with("ERROR: "));
  run_worker_loop(stop, context.subscriptions[EncryptFileSubscription].queue,
                  text_pair_handler([&context, &files](const std::string& source, const std::string& destination) {
                    const auto generation =
                        take_request(context, EncryptFileSubscription, source, WorkKind::Encryption);
                    if (!generation) return;
                    files.submit([&context, source, destination, generation = *generation] {
                      const auto cancelled = [&] { return cancelled_since(context, generation); };
                      if (cancelled()) {
                        cancel_queued_file(context, WorkKind::Encryption, source);
                        return;
                      }
                      encrypt_dropped_file(context, source, destination, {{}, cancelled});
                    });
                  }),
                  log_failure_with("ERROR: "));
}

}  // namespace morva
