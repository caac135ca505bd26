#include "services/save_back.h"

#include <fcntl.h>
#include <fmt/format.h>

#include <string>

#include "engine/file_io.h"
#include "engine/key_engine.h"
#include "services/drive_paths.h"
#include "services/file_placement.h"
#include "services/main_window.h"
#include "services/service_log.h"

namespace morva {

namespace fs = std::filesystem;

namespace {

// The stamp of the drive file when it still holds what it held when the
// copy was opened; nothing when it is gone or another version.
std::optional<FileStamp> stamp_if_as_opened(const fs::path& driveFile, const HandedOutEntry& entry) {
  const OpenDescriptor file(::open(driveFile.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file.valid() || !entry.stored) return std::nullopt;
  const std::optional<FileStamp> stamp = stamp_of_open_file(file.get());
  // A manifest of an earlier run has no stamp: the bytes alone tell then.
  if (!stamp || (entry.storedStamp && stamp != entry.storedStamp)) return std::nullopt;
  if (state_of_open_file(file.get()) != entry.stored) return std::nullopt;
  return stamp;
}

void encrypt_copy(ServiceContext& context, const BindingLookup& binding, const FileSettings& settings,
                  const OpenDescriptor& copy, const HandedOutEntry& entry, const fs::path& output) {
  // Read through the open descriptor: a name swapped meanwhile is never read.
  const std::string readable = "/proc/self/fd/" + std::to_string(copy.get());
  const auto arguments = file_operation_arguments(FileDirection::Encrypt, binding, settings, readable, output.string());
  publish_log(fmt::format("Encrypting the changed copy of {}...", entry.source));
  KeyEngine engine;
  prepare_engine(context, binding, engine, arguments);
  engine.outputKeepsInputTime = true;
  const std::int64_t encryptMillis = milliseconds_taken([&engine] { engine.encrypt(); });
  publish_log(fmt::format("... encrypt took {}ms", encryptMillis));
}

}  // namespace

SavedBack save_back_copy(ServiceContext& context, const BindingLookup& binding, const FileSettings& settings,
                         const OpenDescriptor& copy, const HandedOutEntry& entry) {
  const fs::path driveFile(entry.source);
  // Read before encrypting, which may take long: what is left for the
  // moment of the replace is the quick look at the stamp.
  const std::optional<FileStamp> asOpened = stamp_if_as_opened(driveFile, entry);
  FileInTheMaking staged(driveFile);
  encrypt_copy(context, binding, settings, copy, entry, staged.temporary());
  // Replaced only while it is the very version the copy came from.
  const bool asItWas = asOpened && stamp_at(AT_FDCWD, driveFile) == asOpened;
  SavedBack saved{staged.take_name(asItWas ? TakenName::Replace : TakenName::KeepBoth), false};
  saved.beside = saved.driveFile != driveFile;
  if (is_current_directory(driveFile.parent_path()))
    if (const auto window = main_window()) window->InsertFileItem(saved.driveFile, false);
  return saved;
}

}  // namespace morva
