#!/usr/bin/env bash
# The window under Wayland, in a headless compositor (weston): the program
# starts, gives the compositor its app id (the desktop entry's name, which
# the desktop matches to the menu entry and icon), shows a frame, and ends in
# order when asked to; the window test of panes and sizes passes there too.
# Skipped (exit 77) where the compositor cannot start.
#   wayland_window_test.sh UI_TESTS MORVADRIVE APP_ID
set -uo pipefail
ui_tests=$1 morvadrive=$2 app_id=$3

command -v weston >/dev/null || { echo "weston is not installed: skipped"; exit 77; }
work=$(mktemp -d)
compositor=
cleanup() {
  [ -z "$compositor" ] || { kill "$compositor" 2>/dev/null; wait "$compositor" 2>/dev/null; }
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; exit 1; }
mkdir -m 0700 "$work/runtime" "$work/config" "$work/home"
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" HOME="$work/home"
unset DISPLAY

# Newer releases of weston name the backend "headless", older ones only by
# its module.
socket=wayland-morva-test
for backend in headless headless-backend.so; do
  weston --backend="$backend" --socket="$socket" --width=1920 --height=1200 --idle-time=0 \
    >"$work/weston.log" 2>&1 &
  compositor=$!
  for _ in $(seq 100); do
    [ -S "$XDG_RUNTIME_DIR/$socket" ] && break 2
    kill -0 "$compositor" 2>/dev/null || break
    sleep 0.1
  done
  kill "$compositor" 2>/dev/null
  wait "$compositor" 2>/dev/null
  compositor=
done
if [ -z "$compositor" ]; then
  echo "weston cannot start here: skipped"
  tail -n 5 "$work/weston.log"
  exit 77
fi
export WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland
# In the leak-checking build: what the Wayland client library keeps is its own.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/wayland_leaks.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

echo "== the window test of panes and sizes under Wayland =="
"$ui_tests" --gtest_filter='UiTest.ThePanesFollowTheWindowSizeAndTheWindowKeepsItsLayout' --gtest_brief=1 ||
  fail "the window test under Wayland"

echo "== the program under Wayland =="
: >"$work/program.log"
WAYLAND_DEBUG=client "$morvadrive" >"$work/program.out" 2>"$work/program.log" &
program=$!
shown=false
for _ in $(seq 300); do
  # A frame is on the screen once a buffer has been attached and committed
  # after the compositor's first configure was acknowledged.
  if grep -q 'ack_configure' "$work/program.log" &&
    sed -n '/ack_configure/,$p' "$work/program.log" | grep -q 'wl_surface@[0-9]*\.attach(wl_buffer'; then
    shown=true
    break
  fi
  kill -0 "$program" 2>/dev/null || break
  sleep 0.1
done
$shown || { grep -v '^\[' "$work/program.log" | tail -n 20; fail "no frame shown"; }
echo "A frame is shown"
grep -o 'set_app_id("[^"]*")' "$work/program.log" | head -n 1
grep -q "set_app_id(\"$app_id\")" "$work/program.log" || fail "the app id is not $app_id"
# Qt's own warnings, without the protocol lines.
grep -v '^\[' "$work/program.log" | grep . && fail "the program wrote more than the protocol under Wayland"

# A logout asks the program to end; it does so from its event loop.
kill -TERM "$program"
for _ in $(seq 100); do
  kill -0 "$program" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$program" 2>/dev/null && { kill -KILL "$program"; fail "the program did not end on SIGTERM"; }
wait "$program"
status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "The program ended in order on SIGTERM"
