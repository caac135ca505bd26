// The main function of the window benchmarks: the benchmarks run with the
// window's own application object, on the offscreen platform unless
// QT_QPA_PLATFORM names another.
#pragma once

#include <benchmark/benchmark.h>

#include "ui/window/guarded_application.h"

namespace morva::bench {

inline int run_window_benchmarks(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  GuardedApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace morva::bench
