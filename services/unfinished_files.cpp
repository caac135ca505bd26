#include "services/unfinished_files.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "engine/file_io.h"
#include "services/drive_paths.h"
#include "services/drive_removal.h"
#include "services/service_log.h"

namespace morva {

namespace fs = std::filesystem;
using std::chrono::system_clock;

namespace {

system_clock::time_point time_point_of(const struct timespec& time) {
  return system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(
      std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec)));
}

// The entry itself, not what a link points to: a link named like a
// temporary file is left alone, and so is its target. A file still being
// written, by this run, another window or a command-line run on the same
// drive, is not unfinished: it is held open, or it is younger than the search.
// Whether the program made it is told by its mark.
bool is_left_temporary_file(const fs::path& path, system_clock::time_point madeBefore) {
  struct stat status {};
  return is_temporary_file(path) && ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         status.st_uid == ::geteuid() && time_point_of(status.st_ctim) < madeBefore && !isTemporaryFileInUse(path);
}

void remove_unfinished_file(const fs::path& root, const fs::path& path) {
  std::string failure;
  try {
    if (remove_file_below(root, path.lexically_relative(root), "left in place"))
      publish_log(fmt::format("Removed unfinished temporary file {} left by an earlier run", path.string()));
    return;
  } catch (const fs::filesystem_error& error) {
    failure = error.code().message();
  } catch (const std::exception& error) {
    failure = error.what();
  }
  publish_log(fmt::format("ERROR: unfinished temporary file {} could not be removed: {}", path.string(), failure));
}

}  // namespace

system_clock::time_point file_stamp_now() {
  // The kernel stamps files with its coarse clock, which may lag the fine one.
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return time_point_of(now);
}

void remove_unfinished_files(const fs::path& home, system_clock::time_point madeBefore, std::stop_token stop) {
  std::error_code error;
  // Links to folders are not followed, so the search stays inside the drive.
  fs::recursive_directory_iterator entry(home, fs::directory_options::skip_permission_denied, error);
  for (; !error && !stop.stop_requested() && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
    if (!is_left_temporary_file(entry->path(), madeBefore)) continue;
    if (hasUnfinishedMark(entry->path()))
      remove_unfinished_file(home, entry->path());
    else
      publish_log(
          fmt::format("Left {} in place: it is named like an unfinished file of the program, but the "
                      "program did not make it",
                      entry->path().string()));
  }
  if (error)
    publish_log(fmt::format("ERROR: the search for unfinished temporary files in {} broke off: {}", home.string(),
                            error.message()));
}

std::jthread start_removing_unfinished_files(const fs::path& home) {
  // Taken before the thread starts, so that it precedes every write the
  // caller starts afterwards.
  const system_clock::time_point madeBefore = file_stamp_now();
  return std::jthread(
      [home, madeBefore](std::stop_token stop) { remove_unfinished_files(home, madeBefore, std::move(stop)); });
}

}  // namespace morva
