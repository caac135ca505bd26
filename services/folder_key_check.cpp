/*
 * Checks a binding's PIN and keypic against the folder's encrypted files before the binding is
 * made, and trims the key cache when it is not made. check_folder_keys picks the cheapest file
 * with smallest_encrypted_file and tries the current settings, then find_fitting_settings, then
 * asks keypic_refusal. forget_unmade_binding_keys reads the folder's binding under bindingsLock
 * and passes its pool shape to the cache.
 */
#include "services/folder_key_check.h"

#include <mutex>
#include <system_error>

#include "services/encrypted_files.h"
#include "services/fitting_settings.h"
#include "services/service_context.h"
#include "services/utc_text.h"

namespace morva {

namespace fs = std::filesystem;

std::optional<fs::path> smallest_encrypted_file(const fs::path& folder) {
  std::optional<fs::path> smallest;
  std::uintmax_t smallestSize = 0;
  std::error_code error;
  // An error opening or advancing the listing ends the loop and returns the smallest found so far.
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    std::error_code entryError;
    // is_regular_file follows links, so the is_symlink test is what drops links to regular files.
    if (!entry->is_regular_file(entryError) || entry->is_symlink(entryError)) continue;
    const std::uintmax_t size = entry->file_size(entryError);
    // Size is tested before looks_encrypted, so only files smaller than the best so far are
    // examined. Ties keep the earlier file: with sizes 10, 4, 4 the first 4 wins.
    if (entryError || (smallest && size >= smallestSize) || !looks_encrypted(entry->path())) continue;
    smallest = entry->path();
    smallestSize = size;
  }
  return smallest;
}

FolderKeyCheck check_folder_keys(ServiceContext& context, const BindingLookup& candidate,
                                 const std::function<bool()>& goOn) {
  const std::optional<fs::path> file = smallest_encrypted_file(candidate.folder);
  // Starts as NoEncryptedFile with an empty file name and the current settings.
  FolderKeyCheck check{FolderKeyFit::NoEncryptedFile, file ? file->string() : "", current_file_settings(context), ""};
  if (file) {
    if (decrypts_with(context, candidate, check.settings, check.file)) {
      check.fit = FolderKeyFit::Opens;
    } else if (const auto other = find_fitting_settings(context, candidate, check.settings, check.file, goOn)) {
      check.fit = FolderKeyFit::OpensWithOtherSettings;
      check.settings = *other;
      // Returning here skips the keypic test and keeps the fitting settings.
      return check;
    } else {
      check.fit = FolderKeyFit::DoesNotOpen;
    }
  }
  // A refusal overrides Opens, DoesNotOpen and NoEncryptedFile alike.
  if (auto refusal = keypic_refusal(context, candidate)) {
    // Every fault other than TooFewPixels maps to KeypicTooPlain.
    check.fit = refusal->fault == KeypicFault::TooFewPixels ? FolderKeyFit::KeypicTooSmall : FolderKeyFit::KeypicTooPlain;
    check.problem = std::move(refusal->problem);
  }
  return check;
}

void forget_unmade_binding_keys(ServiceContext& context, const std::string& folder) {
  std::optional<BindingLookup> own;
  {
    std::lock_guard lock(context.bindingsLock);
    const auto entry = context.bindings.find(folder);
    // Only a binding whose expiry is still ahead of the current ticks counts as the folder's own.
    if (entry != context.bindings.end() && ticks_since_1970(context.clock()) < entry->second.expiry)
      own = BindingLookup{entry->second.expiry, entry->second.pin, entry->second.keypic, folder, true};
  }
  // The lock is released first. With no valid binding, a nullopt shape keeps nothing.
  context.keyCache.forget_folder(folder, own ? binding_pool_shape(context, *own) : std::nullopt);
}

}  // namespace morva
