#pragma once

// Bindings tie a PIN and a keypic to a drive folder for a limited time. Every
// encryption into the drive and every decryption out of it takes its PIN and
// keypic from the binding of the folder concerned or, failing that, of the
// nearest folder above it, up to and including the home folder. Bindings
// live only in memory, in the context's `bindings`, always under
// `bindingsLock`.

#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>

#include "engine/secret_bytes.h"

namespace morva {

struct ServiceContext;

struct Binding {
  // End of validity in 100-ns ticks since 1970 (UTC); valid while the
  // current time is strictly before it.
  std::int64_t expiry = 0;
  SecretText pin;  // wiped when the binding ends
  // The keypic's file name inside the bound folder's ".keypics".
  std::string keypic;
};

// What find_binding found. A probe leaves the PIN empty; a search that
// finds nothing leaves everything but `found` empty.
struct BindingLookup {
  std::int64_t expiry = 0;  // after any extension
  SecretText pin;
  std::string keypic;
  std::string folder;  // the bound folder: the key the binding was found under
  bool found = false;
};

// A full lookup that meets a binding in its last ten seconds extends it by
// ten seconds (added to the old expiry).
inline constexpr std::int64_t BindingExtensionTicks = 100'000'000;

// Finds the valid binding that governs a folder (UTF-8 path text): the
// folder's own or the nearest one above it. The walk ends after the home
// folder (compared by file identity) or at a folder without a parent.
// Expired bindings met on the way are erased. A probe only answers whether a
// valid binding exists, for which folder, with which keypic and until when,
// and changes nothing else. Callable from any thread.
// Throws std::filesystem::filesystem_error "equivalent" (the tested folder
// and the home folder) when a folder's identity cannot be read, for example
// because it no longer exists.
BindingLookup find_binding(ServiceContext& context, std::string_view folder, bool probe);

// A binding's expiry in whole seconds since 1970 (UTC) as it is stored, in
// 100-ns ticks, kept within the years 1 to 9999 that its text can show.
std::int64_t expiry_ticks(std::int64_t expirySeconds);

// Whether any folder has a binding that is valid at the time (100-ns ticks
// since 1970); changes nothing. Callable from any thread.
bool any_valid_binding(ServiceContext& context, std::int64_t nowTicks);

// Ends the valid binding that governs a folder (see find_binding) at once,
// wiping its PIN and its kept keys, and logs "Ended the binding of
// <folder>". Returns whether there was one. Callable from any thread.
bool end_binding(ServiceContext& context, std::string_view folder);

// Makes or replaces the binding of a folder, valid until a time in whole
// seconds since 1970 (UTC), and logs "Creating binding for PIN ******
// valid until <time> UTC". Nothing is checked: empty texts are stored as
// given. Seconds outside the years 1 to 9999 are held to that range. The
// key cache keeps of the folder only the keys of this binding.
void bind_folder(ServiceContext& context, std::string folder, std::string keypic, SecretText pin,
                 std::int64_t expirySeconds);

// Ends every binding at once, when the user leaves the desk or asks for it:
// their PINs and every key kept for them are wiped, and a binding requested
// before now but not yet made is not made. Logs "Ended <n> binding(s):
// <reason>", n counting those that were still valid. Callable from any
// thread; returns n.
std::size_t end_all_bindings(ServiceContext& context, std::string_view reason);

// The worker of "KeyPicBind*": each request is four events taken by
// position, the folder, the keypic file name, the PIN (texts) and the
// expiry in seconds (64-bit integer), and becomes one binding, unless the
// keypic harvests keys that the engine refuses to encrypt with: then the
// engine's reason is logged after "ERROR: " and nothing is bound. The keys
// kept for the folder's earlier binding are wiped first; those harvested
// for the check stay in the key cache for the first files.
void bind_worker(std::stop_token stop, ServiceContext& context);

}  // namespace morva
