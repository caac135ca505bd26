#pragma once

// The copies of pictures that the keypic copy worker made into keypic
// stores, so that the copy of a picture refused as keypic, and only that
// copy, is deleted again. The refusal (from the decoding worker) and the
// copy (from the copy worker) come in either order, and another keypic may
// take the name meanwhile: a copy is known by its file identity. Callable
// from any thread.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

namespace morva {

struct FileObject {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileObject&) const = default;
};

// The file system object the path names itself (a link is not followed);
// none when it cannot be read.
std::optional<FileObject> file_object_at(const std::string& path);

class KeypicCopies {
 public:
  // The copy worker is done with the copy of `picture` to `keypic`: it made
  // the file `copy`, or nothing (the name was taken, the copy failed).
  void copied(const std::string& keypic, const std::string& picture, std::optional<FileObject> copy);
  // The picture whose copy at `keypic` is to be deleted as refused.
  void refuse(const std::string& keypic, const std::string& picture);
  // The picture refused for `keypic`, taken; none when it was not refused.
  std::optional<std::string> take_refusal(const std::string& keypic);

  enum class Outcome { Copied, NotCopied, NotYet };
  // Waits up to `wait` for the copy worker to be done with the copy of
  // `picture` to `keypic`, and forgets it; NotYet when it is not done in
  // time or stop is requested.
  std::pair<Outcome, std::optional<FileObject>> wait_for_copy(const std::string& keypic, const std::string& picture,
                                                              std::chrono::milliseconds wait, std::stop_token stop);

 private:
  struct Copy {
    std::optional<FileObject> made;
    std::chrono::steady_clock::time_point when;
  };

  std::mutex mutex_;
  std::condition_variable_any changed_;
  // (keypic, picture) -> copy; those of pictures never refused are
  // forgotten once no refusal can still come for them.
  std::map<std::pair<std::string, std::string>, Copy> copies_;
  std::map<std::string, std::string> refusals_;  // keypic -> picture
};

}  // namespace morva
