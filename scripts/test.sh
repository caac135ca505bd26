#!/usr/bin/env bash
# Sets up this machine and runs the whole test suite twice: a normal build
# (warnings as errors) and an address + undefined-behaviour sanitizer build.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

"$root/scripts/setup.sh" "$root/build-asan" Debug -DMORVA_WERROR=ON -DMORVA_SANITIZE=address,undefined
"$root/scripts/setup.sh" "$root/build" RelWithDebInfo -DMORVA_WERROR=ON

echo "== sanitizer build (address, undefined) =="
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs"
echo "== normal build =="
ctest --test-dir "$root/build" --output-on-failure -j "$jobs"
