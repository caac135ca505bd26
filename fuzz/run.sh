#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang into build-fuzz and runs each for a bounded time on a
# scratch copy of its seed corpus (fuzz/corpus/<harness>), so the committed corpus never changes.
# Fails when a harness finds a crash, a sanitizer report, a leak, a hang or a broken invariant;
# the input that caused it is kept under build-fuzz/artifacts/<harness>/.
#   fuzz/run.sh [SECONDS]      seconds per harness, 20 when not given
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-20}
build="$root/build-fuzz"

echo "== fuzzing, ${seconds} s per harness =="
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVA_WERROR=ON \
  -DMORVA_FUZZ=ON >/dev/null
cmake --build "$build" --target all_fuzzers -j "$(nproc)"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=()
for seeds in "$root"/fuzz/corpus/*/; do
  harness=$(basename "$seeds")
  artifacts="$build/artifacts/$harness"
  log="$build/logs/$harness.log"
  mkdir -p "$artifacts" "$(dirname "$log")"
  cp -r "$seeds" "$scratch/$harness"
  # A single input taking 10 s is a hang; 2 GB of memory is the most a picture may claim.
  if "$build/fuzz/${harness}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$artifacts/" "$scratch/$harness" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    echo "$harness: $runs inputs in ${seconds} s ($rate per second), no faults"
  else
    echo "$harness: FAILED, see $log" >&2
    tail -n 40 "$log" >&2
    failed+=("$harness")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Harnesses that found faults: ${failed[*]} (inputs in $build/artifacts)" >&2
  exit 1
fi
