#pragma once

// The plaintext that the program has handed out of the drive: the folders
// of this run's opened copies and drags out, and those that earlier runs
// left behind (see hand_out_folder.h). They are cleaned up when the program
// ends and, after a crash, at the next start, without ever deleting a change
// that the user made: a changed copy of an opened file is offered back into
// the drive when the program ends, and is kept, with a "Log" line naming
// it, when it is not saved back. Used by the window's thread only.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "services/hand_out_folder.h"

namespace morva {

struct ServiceContext;

// Asked for a changed copy whose drive folder has a valid binding: whether
// to encrypt it over the drive file `source` it came from.
using SaveBackQuestion = std::function<bool(const std::filesystem::path& copy, const std::string& source)>;
// Told, for the user to read, what became of changes saved back otherwise
// than asked: a drive file that changed meanwhile keeps its version, and the
// changes are saved beside it.
using SaveBackNotice = std::function<void(const std::string& text)>;

class HandedOutFiles {
 public:
  // The private folder that the hand-out folders go into, chosen once at
  // start (see choose_hand_out_place).
  void use_folder(std::filesystem::path privateFolder) { privateFolder_ = std::move(privateFolder); }
  const std::filesystem::path& folder() const { return privateFolder_; }

  // A fresh folder in the private folder for one hand-out, "open" or
  // "drag". Throws std::runtime_error when no private folder was chosen,
  // and what the HandOutFolder constructor throws.
  HandOutFolder& new_folder(std::string_view kind);

  // At start-up: takes over the hand-out folders that earlier runs left in
  // the private folder (never one that a running program holds) and removes
  // what in them was never handed out or is unchanged, logging
  // "Removed decrypted copy <path> left by an earlier run". A changed copy
  // stays, logged as "Kept changed copy <path> of <source>", and is offered
  // back when the program ends. Unfinished writes there are removed as in
  // the drive (remove_unfinished_files).
  void take_over_leftovers();

  // When the program ends: removes what was handed out and is unchanged; a
  // changed opened copy is saved back when its drive folder has a valid
  // binding, it is still a regular file (a link in its place is never
  // followed), and `ask` agrees. It is encrypted with the settings it was
  // opened with over its drive file while that holds the version opened;
  // a drive file changed meanwhile keeps its version and the changes are
  // saved beside it under a free name, logged as
  //   "Saved changed copy <path> of <source> beside it as <drive file>: ..."
  // and told (see save_back_copy). A copy saved back is then removed. Every
  // changed copy that is not saved back stays, logged as
  //   "Kept changed copy <path> of <source>: <reason>".
  // A folder that also holds files the program did not put there stays:
  //   "Kept <folder>: it holds files that the program did not put there".
  void return_all(ServiceContext& context, const SaveBackQuestion& ask, const SaveBackNotice& tell);

 private:
  // Settles one folder after its changed copies were dealt with; false when
  // it stays.
  static bool settle(HandOutFolder& folder, std::vector<HandedOutEntry> kept);

  std::filesystem::path privateFolder_;
  std::vector<std::unique_ptr<HandOutFolder>> folders_;
};

}  // namespace morva
