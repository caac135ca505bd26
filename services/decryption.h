#pragma once

// Decrypting one drive file with the binding of the folder shown (the
// process's current directory). The window calls it directly on its own
// thread: to open a file or drag one out, the plaintext streamed into a
// named file; or, without one, kept in the engine's outputBuffer.

#include <optional>
#include <string>

#include "engine/key_engine.h"

namespace morva {

struct ServiceContext;

// Why decrypt_file returned false.
enum class DecryptFailure {
  None,
  NoBinding,     // no valid binding governs the folder shown
  KeysDoNotFit,  // the tag did not verify: other keys or settings made the file
  Other,
};

// Decrypts the drive file `source` (UTF-8 path) with `engine`, a key engine
// in its default state that the caller owns. With `output`, the plaintext is
// written to that file, readable and writable by the owner only; without it,
// the plaintext stays in engine.outputBuffer and no file is written. A
// source inside the drive is read only when no link leads it out of the
// drive ("ERROR: <source> leads out of the drive ..." otherwise).
// Returns true when a binding was found and the decryption succeeded; false
// otherwise, after a "Log" line saying why, which `failure` (when given)
// tells by kind. Throws nothing of its own but StreamStopped, when
// engine.watch asks to stop; no output is left then.
bool decrypt_file(ServiceContext& context, const std::string& source, KeyEngine& engine,
                  const std::optional<std::string>& output, DecryptFailure* failure = nullptr);

}  // namespace morva
