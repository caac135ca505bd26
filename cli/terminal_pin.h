// Asking for the PIN on the terminal, so that it stays off the command line.
#pragma once

#include "engine/secret_bytes.h"

namespace morva::cli {

// Prompts "PIN: " on the controlling terminal and reads one line with echo
// off. The terminal's settings are put back on every way out, also when a
// signal ends the program during the prompt. Throws std::runtime_error when
// there is no terminal to ask on.
SecretText readPinFromTerminal();

}  // namespace morva::cli
