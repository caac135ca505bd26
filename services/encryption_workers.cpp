#include "services/encryption_workers.h"

#include <fmt/format.h>

#include <filesystem>

#include "engine/key_engine.h"
#include "services/bindings.h"
#include "services/checked_filesystem.h"
#include "services/drive_bounds.h"
#include "services/drive_paths.h"
#include "services/file_engine.h"
#include "services/file_identity.h"
#include "services/file_work_pool.h"
#include "services/folder_fan_out.h"
#include "services/main_window.h"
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

// Encrypts with the binding found; the output replaces an earlier drive
// file of that name only once it is complete (the engine writes it beside
// and renames it into place).
bool encrypt_with_binding(ServiceContext& context, const BindingLookup& binding, const std::string& source,
                          const std::string& destination, const StreamWatch& watch) {
  const fs::path sourcePath(source);
  const fs::path output = fs::path(destination) / entry_name(sourcePath);
  if (same_existing_file_object(sourcePath, output)) {
    publish_log(fmt::format("ERROR: '{}' is already in the drive; not encrypted over itself", source));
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
  const std::int64_t encryptMillis = milliseconds_taken([&engine, &input] { engine.encrypt(input.path().string()); });
  publish_log(fmt::format("... encrypt took {}ms", encryptMillis));
  if (is_current_directory(destination))
    if (const auto window = main_window()) window->InsertFileItem(output, false);
  return true;
}

}  // namespace

bool encrypt_into_drive_folder(ServiceContext& context, const std::string& source, const std::string& destination,
                               const StreamWatch& watch) {
  require_inside_drive(context, destination, "nothing encrypted");
  require_new_drive_entry(fs::path(destination) / entry_name(source), "nothing encrypted");
  require_no_link_out_of_drive(context, source, "nothing encrypted");
  const BindingLookup binding = find_binding(context, destination, false);
  if (!binding.found) {
    publish_log(fmt::format("ERROR: no valid binding available on encrypt of '{}'", source));
    return false;
  }
  try {
    return encrypt_with_binding(context, binding, source, destination, watch);
  } catch (const StreamStopped&) {
    throw;
  } catch (const std::exception& error) {
    publish_log("QuorVane encrypt exception:" + std::string(error.what()));
  }
  return false;
}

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
                      run_counted(
                          context.progress, WorkKind::Encryption, source,
                          [&](const StreamWatch& watch) {
                            return encrypt_into_drive_folder(context, source, destination, watch);
                          },
                          {{}, cancelled});
                    });
                  }),
                  log_failure_with("ERROR: "));
}

}  // namespace morva
