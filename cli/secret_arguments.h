// The engine's argument vector from the command line, with the ways to keep
// the PIN and the key off it, where other users see them (/proc/PID/cmdline)
// and shells keep them in their history.
#pragma once

#include <vector>

#include "engine/secret_bytes.h"

namespace morva::cli {

inline constexpr const char* kPinVariable = "MORVAKEY_PIN";
inline constexpr const char* kKeyVariable = "MORVAKEY_KEY";

struct EngineArguments {
  std::vector<SecretText> elements;
  // The PIN came on the command line, where the caller has shown it already.
  bool pinOnCommandLine = false;
};

// The elements of the command line after the program name, in order, with
// the PIN of "-p -" asked for on the terminal (see readPinFromTerminal).
// When neither a PIN ("-p") nor a key ("-k") is given, the PIN and the key
// of the environment variables MORVAKEY_PIN and MORVAKEY_KEY are added, each
// when it is set and not empty, and wiped from the environment. The texts
// are wiped when they end.
EngineArguments engineArguments(int count, const char* const* elements);

}  // namespace morva::cli
