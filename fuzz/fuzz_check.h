// Invariants the harnesses check on top of the sanitizers: a broken one stops the fuzzer like a
// crash, and the input that broke it is saved as the artefact.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace morva::fuzz {

inline void require(bool holds, const char* invariant) {
  if (holds) return;
  std::fprintf(stderr, "Broken invariant: %s\n", invariant);
  std::abort();
}

}  // namespace morva::fuzz
