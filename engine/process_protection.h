// What both programs do first, before any secret is read: their memory holds
// keys, PINs and plaintext, and the folder they run in is often synced.
#pragma once

namespace morva {

// No core file, whatever limit the process was started with: RLIMIT_CORE
// soft and hard 0, and the process not dumpable, which also keeps other
// processes of the user from reading its memory. The soft limit of locked
// memory is raised to the hard one, so that key material can stay out of
// swap (see locked_memory.h). Throws std::system_error when a core could
// still be written.
void protectProcessSecrets();

}  // namespace morva
