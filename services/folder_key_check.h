#pragma once

// Before a binding is made: whether its PIN and keypic open the encrypted
// files already in its folder. A mistyped PIN would otherwise split the
// folder into files under two PINs without a word.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "services/bindings.h"
#include "services/file_engine.h"

namespace morva {

struct ServiceContext;

enum class FolderKeyFit {
  NoEncryptedFile,         // nothing to check against: bind as asked
  Opens,                   // with the current settings
  OpensWithOtherSettings,  // the PIN and keypic are right, the settings are not
  DoesNotOpen,
  KeypicTooSmall,  // for the keys the current settings harvest
  KeypicTooPlain,  // its keys are too weak for the engine to encrypt with
};

struct FolderKeyCheck {
  FolderKeyFit fit = FolderKeyFit::NoEncryptedFile;
  std::string file;       // the file tried, when there was one
  FileSettings settings;  // those that open it, for OpensWithOtherSettings
  std::string problem;    // why, for KeypicTooSmall and KeypicTooPlain
};

// The smallest regular file directly in the folder (links left out) that
// looks encrypted, the cheapest to decrypt; nothing when there is none or
// the folder cannot be listed.
std::optional<std::filesystem::path> smallest_encrypted_file(const std::filesystem::path& folder);

// Tries the binding about to be made (its folder, keypic, PIN and expiry)
// on the smallest encrypted file of its folder: with the current settings,
// then with the others (see find_fitting_settings, which `goOn` ends
// early, as DoesNotOpen). Unless other settings open the file, the keypic
// is KeypicTooSmall when it has too few pixels for the keys of the current
// settings, and KeypicTooPlain when the engine refuses those keys as weak:
// no file could be encrypted under the binding.
// The keys harvested stay in the key cache for the binding;
// forget_unmade_binding_keys wipes them when it is not made.
FolderKeyCheck check_folder_keys(ServiceContext& context, const BindingLookup& candidate,
                                 const std::function<bool()>& goOn);

// Wipes the keys kept for the folder's bindings but those of its own valid
// binding with the current settings: after a check for a binding that the
// user did not make.
void forget_unmade_binding_keys(ServiceContext& context, const std::string& folder);

}  // namespace morva
