#pragma once

// Every file the drive writes is made whole under a hidden temporary name
// beside its target (engine/file_io.h) and takes the target's name only then.
// Whether it may take the place of a file that has that name by then is
// the caller's choice, made here once for every kind of writer.

#include <filesystem>
#include <system_error>

namespace morva {

// What a finished file does when its name is taken.
enum class TakenName {
  Refuse,    // it does not take the name ("File exists")
  Replace,   // it takes the place of what is there
  KeepBoth,  // it takes the first free name beside (free_name.h)
};

// Gives the finished `temporary` the name `target`, as `taken` says when
// that name is taken; returns the name it got. A free name is taken
// exclusively, so a name that appears meanwhile is never written over. On
// failure returns an empty path with `error` set; the temporary file stays.
std::filesystem::path take_name(const std::filesystem::path& temporary, const std::filesystem::path& target,
                                TakenName taken, std::error_code& error);

// A hidden, empty temporary file beside a target, for a writer that is
// given a path to write (and replaces what is there) rather than an open
// file. The temporary file goes with this object unless it took its name.
class FileInTheMaking {
 public:
  // Throws std::filesystem::filesystem_error "create" when the temporary
  // file cannot be made.
  explicit FileInTheMaking(const std::filesystem::path& target);
  ~FileInTheMaking();
  FileInTheMaking(const FileInTheMaking&) = delete;
  FileInTheMaking& operator=(const FileInTheMaking&) = delete;

  const std::filesystem::path& temporary() const { return temporary_; }

  // take_name for the finished file; throws std::filesystem::filesystem_error
  // "rename" when it fails.
  std::filesystem::path take_name(TakenName taken);

 private:
  std::filesystem::path target_;
  std::filesystem::path temporary_;
  bool named_ = false;
};

}  // namespace morva
