#!/usr/bin/env bash
# Takes the README's picture of the window, docs/window.png: starts it under
# a virtual X server with a window manager, on a scratch home folder with two
# keypics and two drive folders, binds a keypic with a PIN typed into the
# binding dialog, encrypts four files into the drive and photographs the
# window with its frame.
#   scripts/screenshot.sh [BUILD_DIR]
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

# A display number that no X server holds.
display=99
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

# The key engine's reports on standard error are of no interest here.
"$build/tests/ui/window_scene" "$work/ready" "$work/quit" "$work/outside"/* 2>"$work/scene.log" &
scene=$!
pids+=("$scene")
for _ in $(seq 1200); do [ -s "$work/ready" ] && break; sleep 0.25; done
[ -s "$work/ready" ] || { echo "the window did not get ready:" >&2; tail "$work/scene.log" >&2; exit 1; }

mkdir -p "$root/docs"
import -frame -window "$(cat "$work/ready")" "$root/docs/window.png"
touch "$work/quit"
wait "$scene"
echo "Saved $root/docs/window.png"
