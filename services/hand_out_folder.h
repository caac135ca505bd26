#pragma once

// One hand-out of plaintext from the drive: a fresh folder of its own in the
// private folder for decrypted copies, holding the decrypted copy of one
// opened file or the files of one drag out, and beside it a manifest,
// "<folder>.manifest", that lists what the program put into the folder and
// what each file held when it was handed out. With it the program can tell
// later, also after a crash, which files are its own and whether the user
// changed them. The manifest lies beside the folder rather than in it, so
// that no handed-out name can meet it.
//
// The process that made or took over a folder holds it: a lock on the
// folder's descriptor, which ends with the process however it ends. Another
// running program therefore never takes over a folder in use.
//
// Nothing is ever removed but the entries listed, found below the folder
// without following a link at any step.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/open_descriptor.h"
#include "services/file_engine.h"
#include "services/file_state.h"

namespace morva {

enum class HandOutKind { OpenedCopy, DraggedFile, DraggedFolder };

struct HandedOutEntry {
  std::filesystem::path name;  // relative to the hand-out folder
  HandOutKind kind = HandOutKind::DraggedFile;
  std::string source;  // the drive entry it came from
  // An opened copy: what its drive file held when it was opened, and which
  // file it was, so that a change is saved back only over that same version;
  // and the settings it was decrypted with, which the change is encrypted
  // with. Manifests of earlier runs may lack the stamp and the settings.
  std::optional<FileState> stored;
  std::optional<FileStamp> storedStamp;
  std::optional<FileSettings> settings;
  // A file: what it held when it was handed out; none before that.
  std::optional<FileState> handedOut;
};

enum class CopyCondition { Gone, AsHandedOut, Changed };

class HandOutFolder {
 public:
  // Makes "<kind>-XXXXXX" in the private folder, readable by its owner only
  // (0700), and holds it. Throws std::filesystem::filesystem_error "mkdtemp"
  // or "open".
  HandOutFolder(const std::filesystem::path& privateFolder, std::string_view kind);
  // Takes over a folder that an earlier run left, with the entries of its
  // manifest (none when it has no readable one). Null when the folder is
  // not a real folder of this user or a running program holds it.
  static std::unique_ptr<HandOutFolder> take_over(const std::filesystem::path& folder);
  // Lets go of the folder; it stays as it is.
  ~HandOutFolder();
  HandOutFolder(const HandOutFolder&) = delete;
  HandOutFolder& operator=(const HandOutFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  const std::vector<HandedOutEntry>& entries() const { return entries_; }

  // Lists an entry that is about to be written under `name`; an opened
  // copy keeps the state and stamp of its source now, and the settings it
  // is decrypted with.
  void list(const std::filesystem::path& name, HandOutKind kind, const std::string& source,
            const std::optional<FileSettings>& settings = std::nullopt);
  // Writes the manifest whole (0600). Throws what AtomicFileWriter throws.
  void save_manifest() const;
  // Takes what the listed files hold now as handed out and saves the
  // manifest. A listed file that was not written stays unhanded. A file
  // whose state its writer took on the way in (`written`, by name) is not
  // read again while it still has that size.
  void record_handed_out(const std::map<std::filesystem::path, FileState>& written = {});

  // Removes a handed-out file that holds what was handed out; tells how
  // it was found.
  CopyCondition remove_if_as_handed_out(const HandedOutEntry& file);

  // Removes each listed file that was never handed out or holds what was
  // handed out, and returns those that the user changed; files that are
  // gone are forgotten. A listed name that is no longer a regular file
  // counts as changed.
  std::vector<HandedOutEntry> remove_unchanged();
  // A listed file opened for reading, found below the folder without
  // following a link at any step; invalid unless it is a regular file.
  OpenDescriptor open_regular_file(const HandedOutEntry& file) const;
  // Removes a listed file, for example once its changes are saved back.
  void remove_file(const HandedOutEntry& file);
  // Keeps these files listed and removes the rest: the listed folders that
  // are empty, and then, when no file is kept, the manifest and the folder.
  // Returns false when the folder stays. Throws what save_manifest throws.
  bool settle(std::vector<HandedOutEntry> kept);

 private:
  HandOutFolder(std::filesystem::path path, int descriptor);
  std::filesystem::path manifest_path() const;
  void read_manifest();

  std::filesystem::path path_;
  int descriptor_ = -1;
  std::vector<HandedOutEntry> entries_;
};

// Whether a name is that of a hand-out folder: "open-" or "drag-" and six
// letters or digits.
bool is_hand_out_folder_name(std::string_view name);

}  // namespace morva
