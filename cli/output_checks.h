// What morvakey refuses to write over: the output takes its name only once
// it is complete, by a rename that replaces whatever has that name.
#pragma once

#include "engine/key_engine.h"

namespace morva::cli {

// Throws std::invalid_argument when the engine would write its output file
// over its own input file (the same file, by whatever path or link), which
// a wrong PIN would lose, or over an existing entry that is not a regular
// file (a FIFO, a device, a folder).
void refuseUnsafeOutput(const KeyEngine& engine);

}  // namespace morva::cli
