// Hot pixel loops are compiled twice on x86-64: once for the baseline instruction set and once
// for AVX2, picked at load time. Both compute the same integers, so results never depend on it.
//
// Not under ThreadSanitizer: the loader runs the clone resolver before the sanitizer's runtime is
// ready, and the instrumented resolver crashes the program at start.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define MORVA_AVX2_CLONE __attribute__((target_clones("avx2", "default")))
#else
#define MORVA_AVX2_CLONE
#endif
