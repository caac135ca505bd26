#!/usr/bin/env bash
# Takes the README's pictures, docs/window.png and docs/entropy_explorer.png:
# starts the window under a virtual X server with a window manager, on a
# scratch home folder with two keypics and two drive folders, binds a keypic
# with a PIN typed into the binding dialog, encrypts four files and a folder of
# many scans into the drive and photographs the window with its frame while the
# scans are still being encrypted, so that the status line shows the work; then opens the Entropy Explorer
# on that keypic, harvests with the same PIN and photographs it.
#   [SCREENSHOT_DISPLAY=N] scripts/screenshot.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-"$root/build"}
cmake --build "$build" --target window_scene >/dev/null

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# A display number that no X server holds, from SCREENSHOT_DISPLAY on (99).
display=${SCREENSHOT_DISPLAY:-99}
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1400x1000x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done

export DISPLAY=":$display" HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" QT_FONT_DPI=96 TZ=UTC
unset USERPROFILE
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
drive="$HOME/MorvaDrive"
mkdir -p "$drive/.keypics" "$drive/Projects/.keypics" "$drive/Taxes/.keypics" "$work/outside"

# Keypics need pixels enough for 1024 keys: about 1.6 million.
convert -seed 11 -size 1600x1200 plasma:fractal -blur 0x1 -depth 8 "$drive/.keypics/harbour.png"
convert -seed 5 -size 1400x1400 plasma:orange-purple -swirl 180 -depth 8 -quality 92 "$drive/.keypics/sunset.jpg"

# The files that are dropped in.
printf 'Milk, bread, olives, lemons\n' > "$work/outside/shopping list.txt"
seq 1 40000 | sed 's/$/,4711.00,paid/' > "$work/outside/invoices 2024.csv"
convert -size 640x480 gradient:skyblue-navy -depth 8 "$work/outside/holiday.jpg"
head -c 1234567 /dev/urandom > "$work/outside/backup.tar.gz"
# Enough scans that their encryption is still under way when the picture is taken.
mkdir -p "$work/outside/Scans"
for scan in $(seq -w 1 400); do head -c 1000000 /dev/urandom > "$work/outside/Scans/scan-$scan.bin"; done

# The key engine's reports on standard error are of no interest here.
mkdir -p "$work/scene" "$root/docs"
# The folder last, so that the four files are in before its scans queue up.
"$build/tests/ui/window_scene" "$work/scene" "$work/outside"/*.* "$work/outside/Scans" 2>"$work/scene.log" &
scene=$!
pids+=("$scene")

# photograph NAME PICTURE: waits for the scene's NAME.id, saves the window
# with its frame and lets the scene go on.
photograph() {
  local id="$work/scene/$1.id"
  for _ in $(seq 1200); do [ -s "$id" ] && break; sleep 0.25; done
  [ -s "$id" ] || { echo "the scene did not show $1:" >&2; tail "$work/scene.log" >&2; exit 1; }
  import -frame -window "$(cat "$id")" "$root/docs/$2"
  touch "$work/scene/$1.done"
  echo "Saved $root/docs/$2"
}
photograph window window.png
photograph explorer entropy_explorer.png
wait "$scene"
