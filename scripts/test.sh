#!/usr/bin/env bash
# Sets up this machine and runs the whole test suite twice: a normal build
# (warnings as errors) and an address + undefined-behaviour sanitizer build;
# the tests labelled tsan also run in a thread sanitizer build, each
# fuzzing harness runs for 20 seconds, and the Debian package is built from
# the normal build and checked.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

"$root/scripts/setup.sh" "$root/build-asan" Debug -DMORVA_WERROR=ON -DMORVA_SANITIZE=address,undefined
"$root/scripts/setup.sh" "$root/build" RelWithDebInfo -DMORVA_WERROR=ON

# The tests of concurrent code also run under ThreadSanitizer; only the
# programs labelled tsan are built there.
echo "== thread sanitizer build (tests labelled tsan) =="
cmake -S "$root" -B "$root/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMORVA_WERROR=ON \
  -DMORVA_SANITIZE=thread >/dev/null
cmake --build "$root/build-tsan" --target all_tsan_tests -j "$jobs"
# This compiler's ThreadSanitizer may fail to map its shadow memory when the
# kernel randomises mappings with more bits than the usual 28; it runs fine
# without address randomisation.
tsan_run=()
if [ "$(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null || echo 28)" -gt 28 ]; then
  tsan_run=(setarch "$(uname -m)" -R)
fi
TSAN_OPTIONS=halt_on_error=1 "${tsan_run[@]}" ctest --test-dir "$root/build-tsan" -L tsan --output-on-failure -j "$jobs"

echo "== sanitizer build (address, undefined) =="
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs"
"$root/fuzz/run.sh" 20
"$root/scripts/package.sh" "$root/build"
echo "== normal build =="
ctest --test-dir "$root/build" --output-on-failure -j "$jobs"
