#include "services/save_back.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "engine/file_io.h"
#include "engine/key_engine.h"
#include "services/drive_paths.h"
#include "services/free_name.h"
#include "services/main_window.h"
#include "services/service_log.h"

namespace morva {

namespace fs = std::filesystem;

namespace {

std::error_code last_error() { return std::error_code(errno, std::system_category()); }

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

// A hidden name beside the drive file that holds the output until it is
// placed; one that is never placed is removed.
class StagedOutput {
 public:
  explicit StagedOutput(const fs::path& driveFile) {
    // Reserved by creating it; the engine's output takes its place.
    const OpenDescriptor reserved(createTemporaryBeside(driveFile, path_));
    if (!reserved.valid()) throw fs::filesystem_error("create", driveFile, last_error());
  }
  ~StagedOutput() {
    if (!placed_) ::unlink(path_.c_str());
  }
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;

  const fs::path& path() const { return path_; }

  void replace(const fs::path& target) {
    if (::rename(path_.c_str(), target.c_str()) != 0) throw fs::filesystem_error("rename", path_, target, last_error());
    placed_ = true;
  }

  // Under `wanted` when that names nothing, otherwise under the first free
  // name beside it; a name taken meanwhile by someone else is never replaced.
  fs::path place_without_replacing(const fs::path& wanted) {
    for (fs::path target = wanted;; target = free_name_beside(wanted)) {
      if (take_name(target)) {
        placed_ = true;
        return target;
      }
      if (errno != EEXIST) throw fs::filesystem_error("rename", path_, target, last_error());
    }
  }

 private:
  // False with errno set when the name could not be taken.
  bool take_name(const fs::path& target) const {
    if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without that rename: a new link fails on a taken name too.
    if (::link(path_.c_str(), target.c_str()) != 0) return false;
    ::unlink(path_.c_str());
    return true;
  }

  fs::path path_;
  bool placed_ = false;
};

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
  StagedOutput staged(driveFile);
  encrypt_copy(context, binding, settings, copy, entry, staged.path());
  SavedBack saved{driveFile, false};
  if (asOpened && stamp_at(AT_FDCWD, driveFile) == asOpened) {
    staged.replace(driveFile);
  } else {
    saved.driveFile = staged.place_without_replacing(driveFile);
    saved.beside = saved.driveFile != driveFile;
  }
  if (is_current_directory(driveFile.parent_path()))
    if (const auto window = main_window()) window->InsertFileItem(saved.driveFile, false);
  return saved;
}

}  // namespace morva
