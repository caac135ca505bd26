/*
 * Decrypts one drive file and hands the copy to open_on_desktop, in a fixed order: binding check,
 * hand-out listing and manifest, counted decryption, then recording and opening. The hand-out is
 * listed and its manifest saved before any bytes are written, and it is only marked handed out
 * once decryption has finished.
 */
#include "ui/files/drive_file_opening.h"

#include <fmt/format.h>

#include "engine/key_engine.h"
#include "services/bindings.h"
#include "services/file_engine.h"
#include "services/service_context.h"
#include "services/service_log.h"
#include "ui/files/desktop_opening.h"

namespace morva {

DecryptFailure open_drive_file(ServiceContext& context, const std::filesystem::path& source, QWidget* parent) {
  // The binding is looked up for the current directory, not for the source's folder; without one
  // the function returns before any hand-out folder is made.
  if (!find_binding(context, std::filesystem::current_path().string(), true).found) {
    publish_log("ERROR: no valid binding available for decrypt!");
    return DecryptFailure::NoBinding;
  }
  // A folder of its own, so that copies of same-named files never meet.
  HandOutFolder& handOut = context.handedOut.new_folder("open");
  // The settings it is decrypted with, which a change is saved back with.
  handOut.list(source.filename(), HandOutKind::OpenedCopy, source.string(), current_file_settings(context));
  handOut.save_manifest();
  const std::filesystem::path copy = handOut.path() / source.filename();
  KeyEngine engine;
  context.progress.queue_file(WorkKind::Decryption, file_bytes(source));
  DecryptFailure failure = DecryptFailure::None;
  // decrypt_file writes its reason into failure, and run_counted's outcome decides. A run that is
  // not Done returns whatever decrypt_file left there, which is None if it never set it.
  if (run_counted(context.progress, WorkKind::Decryption, source.string(), [&](const StreamWatch& watch) {
        engine.watch = watch;
        return decrypt_file(context, source.string(), engine, copy.string(), &failure);
      }) != FileOutcome::Done) {
    publish_log(fmt::format("Decrypt of {} FAILED!", source.string()));
    return failure;
  }
  handOut.record_handed_out();
  publish_log(fmt::format("Decrypted {} -> {}!", source.string(), copy.string()));
  // context.homePath is passed as the drive, so "Save a copy" refuses a target inside it.
  open_on_desktop(copy, context.homePath, parent);
  return DecryptFailure::None;
}

}  // namespace morva
