#pragma once

// Telling which settings a drive file was encrypted with. A file records
// neither its cipher nor its harvest mode, so with the keys of a binding
// each of them is tried until one decrypts the file. The keys to harvest
// stay as they are: pools of 1024 keys and more begin with the same keys,
// and every PIN picks one of the first thousand.

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "services/bindings.h"
#include "services/file_engine.h"

namespace morva {

struct ServiceContext;

// The ciphers' names in the order of the cipher choice, as the window's menu
// shows them.
inline constexpr std::array<const char*, 3> CipherNames{"AES256", "XChaCha20Poly1305", "AES256 -> XChaCha20Poly1305"};

// "XChaCha20Poly1305, harvest mode pixelxor": the settings as the menu
// names them.
std::string settings_text(const FileSettings& settings);

// Whether the binding's keys with these settings decrypt the file, tag
// checked as it streams past; none of the plaintext is kept and nothing is
// written or logged. The harvest is the key cache's, kept for the binding.
// Any failure, a missing keypic say, counts as no.
bool decrypts_with(ServiceContext& context, const BindingLookup& binding, const FileSettings& settings,
                   const std::string& file);

// The first cipher and harvest mode, other than those of `tried`, with which
// the binding's keys decrypt the file: harvest mode by harvest mode in the
// menu's order, each with every cipher. Nothing when none does or when
// `goOn`, asked after each try, says to stop.
std::optional<FileSettings> find_fitting_settings(ServiceContext& context, const BindingLookup& binding,
                                                  const FileSettings& tried, const std::string& file,
                                                  const std::function<bool()>& goOn);

// How many tries find_fitting_settings makes at most.
std::size_t fitting_settings_tries();

}  // namespace morva
