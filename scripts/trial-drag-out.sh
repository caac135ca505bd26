#!/usr/bin/env bash
# Drags files out of the real window into a real file manager, many times, after large drops in:
# the drive is bound through the window (a keypic dropped onto the keypic view, then "PIN..." from
# its menu), a small file is dropped in, then a folder of 10,000 files; then DRAGS drag-outs of the
# small file to a pcmanfm window, each checked byte for byte against the original. Then a 2 GB
# file is dropped in, DRAGS more drag-outs of the small file follow, and one of the 2 GB file.
# Prints one line per drag and "N passed, M failed" at the end; exits non-zero when any failed.
# Too slow for the test command: run by hand after a build.
#
#   scripts/trial-drag-out.sh [GUI-LIB]
#     GUI-LIB      the gui-lib.sh to use (or $GUI_LIB; default ../shared/tools/gui-lib.sh from the
#                  project root)
#   GUI            the program (default build/ui/morvadrive)
#   TRIAL_DISPLAY  the X display number (default 71)
#   TRIAL_DRAGS    drag-outs after each big drop (default 20)
#   TRIAL_BIG_MIB  the size of the big file in MiB (default 2048)
#   TRIAL_TENK     0 leaves out the 10,000-file folder, for a quick look at the 2 GB file
#   TRIAL_SHOTS    a folder for screenshots of each step and of each failed drag, and the
#                  program's output (app.log)
set -u
ROOT=$(cd "$(dirname "$0")/.." && pwd)
GUI_LIB=${1:-${GUI_LIB:-$ROOT/../shared/tools/gui-lib.sh}}
GUI=${GUI:-$ROOT/build/ui/morvadrive}
DRAGS=${TRIAL_DRAGS:-20}
TENK=${TRIAL_TENK:-1}
BIG_MIB=${TRIAL_BIG_MIB:-2048}
SHOTS=${TRIAL_SHOTS:-}
PIN=246810
[ -x "$GUI" ] || { echo "no program at $GUI: build it first"; exit 2; }
# shellcheck source=/dev/null
. "$GUI_LIB" || exit 2
gui_init
gui_start_x "${TRIAL_DISPLAY:-71}" 1920x1200 || exit 2

PASSED=0 FAILED=0
fail_setup() { echo "setup failed: $*"; shot "setup-failed"; keep_output; exit 2; }
shot() { [ -n "$SHOTS" ] && mkdir -p "$SHOTS" && gui_shot "$SHOTS/$1.png"; return 0; }
keep_output() { [ -n "$SHOTS" ] && mkdir -p "$SHOTS" && cp "$GUI_TMP/app.log" "$SHOTS/"; return 0; }

# Waits up to $2 seconds for the condition (a shell command) in $1.
wait_for() {
  local end=$(( $(date +%s) + $2 ))
  until eval "$1"; do
    [ "$(date +%s)" -ge "$end" ] && return 1
    sleep 0.2
  done
}

# --- What is dropped in, and where the drag-outs go -------------------------------------------
DATA=$GUI_TMP/data OUT=$GUI_TMP/out DRIVE=$GUI_TMP/home/MorvaDrive
mkdir -p "$DATA"/{key,small,tenk,big} "$OUT" "$GUI_TMP/fm-home"
"$GUI_PY3" - "$DATA" <<'PYEOF'
import os, random, sys
data = sys.argv[1]
rng = random.Random(25)
w, h = 1600, 1300
with open(f"{data}/key/keypic.ppm", "wb") as f:
    f.write(b"P6\n%d %d\n255\n" % (w, h) + rng.randbytes(w * h * 3))
with open(f"{data}/small/notes.txt", "w") as f:
    f.write("Plain words for a drag-out, with a line of digits: 0123456789\n")
os.mkdir(f"{data}/tenk/many")
for i in range(10000):
    with open(f"{data}/tenk/many/f{i:05}.txt", "w") as f:
        f.write(f"file {i}\n" + "x" * (i % 300))
PYEOF
head -c "$((BIG_MIB * 1048576))" /dev/urandom >"$DATA/big/big.bin"

# --- The window and the file manager ----------------------------------------------------------
gui_start_app "$GUI_TMP/home"
APP=$(gui_wait_window 'Drive: \[' 90) || fail_setup "the window did not show"
xdotool windowmove "$APP" 0 0; sleep 0.5
gui_geometry "$APP"
AX=$GX AY=$GY
gui_units "$GW" "$GH" 760 451 || fail_setup "the window is not at its default size ($GW x $GH)"
# The views, in the window's dialog units: the keypic view above the file view, right of the tree.
KEYPICS_X=$((AX + $(gui_ux 130))) KEYPICS_Y=$((AY + $(gui_uy 20)))
# The file view starts below its title, the menu bar above all.
FILES_X=$((AX + $(gui_ux 130))) FILES_Y=$((AY + $(gui_uy 153)))

# A pcmanfm window on FOLDER at X Y, W x H; its id in FM.
fm_open() {
  local folder=$1 name
  name=$(basename "$folder")
  gui_spawn "$GUI_TMP/fm-$name.log" env "${GUI_ENV[@]}" HOME="$GUI_TMP/fm-home" pcmanfm --new-win "$folder"
  FM=$(gui_wait_window "^$name\$" 20) || fail_setup "pcmanfm did not show $folder"
  xdotool windowsize "$FM" "$4" "$5"; xdotool windowmove "$FM" "$2" "$3"; sleep 1
}
# The first item of a pcmanfm window on a folder that holds only it: FX FY.
fm_first_item() {
  gui_geometry "$1"
  local box
  box=$(gui_py contentbox $((GX + 160)) $((GY + 90)) 200 150) || return 1
  read -r bx by bw bh _ <<<"$box"
  FX=$((GX + 160 + bx + bw / 2)) FY=$((GY + 90 + by + bh / 2))
}
fm_open "$OUT" 1350 0 560 560
TARGET=$FM
gui_geometry "$TARGET"
DROP_X=$((GX + GW / 2 + 60)) DROP_Y=$((GY + GH / 2 + 40))

# Drops the only item of FOLDER from pcmanfm onto the window at X Y.
drop_in() {
  fm_open "$1" 1350 620 560 500
  fm_first_item "$FM" || fail_setup "no item in pcmanfm's $1"
  gui_drag "$FX" "$FY" "$2" "$3"
  sleep 1
  # Out of the way, not closed: destroying a window under pcmanfm's feet can end its one
  # process, and with it the window the drag-outs go to.
  xdotool windowminimize "$FM" 2>/dev/null
}

# --- A keypic and a binding, through the window ----------------------------------------------
drop_in "$DATA/key" "$KEYPICS_X" "$((KEYPICS_Y + 30))"
wait_for '[ -f "$DRIVE/.keypics/keypic.ppm" ]' 20 || fail_setup "the keypic did not arrive"
sleep 2
KEYPIC=$(gui_py contentbox "$KEYPICS_X" "$KEYPICS_Y" 200 "$(gui_uy 90)") || fail_setup "no keypic row"
read -r kx ky kw kh _ <<<"$KEYPIC"
KEYPIC_X=$((KEYPICS_X + kx + kw / 2)) KEYPIC_Y=$((KEYPICS_Y + ky + kh / 2))
gui_click "$KEYPIC_X" "$KEYPIC_Y"
# Keys go to the menu only once it shows: Return in the main window would end the program.
app_windows() { xdotool search --onlyvisible --pid "$GUI_APP_PID" 2>/dev/null | wc -l; }
WINDOWS=$(app_windows)
xdotool mousemove "$KEYPIC_X" "$KEYPIC_Y" click 3
wait_for '[ "$(app_windows)" -gt "$WINDOWS" ]' 10 || fail_setup "the keypic's menu did not open"
sleep 0.5
shot keypic-menu
xdotool key Down Return
BIND=$(gui_wait_window '^Establish PIN' 10) || fail_setup "the binding dialog did not open"
gui_geometry "$BIND"
gui_active_is "$BIND" || fail_setup "the binding dialog has no focus"
# No file yet to check the PIN against: it is asked for twice, Enter going on to the second box,
# and the rows below move down by the second box.
xdotool type --delay 60 "$PIN"
xdotool key Return
xdotool type --delay 60 "$PIN"
gui_click "$((GX + $(gui_ux 130)))" "$((GY + $(gui_uy 152)))"   # "59 minutes"
shot binding
gui_active_is "$BIND" && xdotool key Return
wait_for '! xdotool search --onlyvisible --name "^Establish PIN" >/dev/null 2>&1' 10 || fail_setup "the binding dialog stayed"
sleep 3
shot bound

# --- Drops in, and the drag-outs ------------------------------------------------------------
# Waits until FOLDER of the drive holds N files and none in the making.
wait_encrypted() {
  wait_for "[ \$(find '$1' -maxdepth 1 -type f ! -name '*.morvatmp' | wc -l) -ge $2 ] && [ -z \"\$(find '$1' -maxdepth 1 -name '*.morvatmp' -print -quit)\" ]" "$3"
}
drop_in "$DATA/small" "$FILES_X" "$((FILES_Y + 60))"
wait_encrypted "$DRIVE" 1 30 || fail_setup "the small file was not encrypted"
sleep 2
shot small-in

# The first slot of the file view, in icon form, found by its picture, as what the view shows
# in a strip from Y down: its middle in RX RY.
row_below() {
  local box
  box=$(gui_py contentbox "$FILES_X" "$1" 160 "$(gui_uy 60)") || return 1
  read -r rx ry rw rh _ <<<"$box"
  RX=$((FILES_X + rx + rw / 2)) RY=$(($1 + ry + rh / 2))
}
row_below "$FILES_Y" || fail_setup "no row in the file view"
SLOT_X=$RX SLOT_Y=$RY

# One drag-out of the row at X Y, which delivers NAME, equal to ORIGINAL.
drag_out() {
  local label=$1 x=$2 y=$3 name=$4 original=$5 limit=$6 start size
  rm -f "$OUT/$name"
  start=$(gui_now)
  gui_click "$x" "$y"
  gui_drag "$x" "$y" "$DROP_X" "$DROP_Y"
  size=$(stat -c %s "$original")
  if wait_for "[ -f '$OUT/$name' ] && [ \$(stat -c %s '$OUT/$name') -eq $size ] && cmp -s '$OUT/$name' '$original'" "$limit"; then
    PASSED=$((PASSED + 1))
    printf '%s: passed, %s delivered whole in %.1f s\n' "$label" "$name" "$(awk -v a="$start" -v b="$(gui_now)" 'BEGIN{print b - a}')"
  else
    FAILED=$((FAILED + 1))
    if [ -f "$OUT/$name" ]; then
      echo "$label: FAILED, $name arrived but differs ($(stat -c %s "$OUT/$name") of $size bytes)"
    else
      echo "$label: FAILED, nothing arrived"
    fi
    shot "failed-$label"
  fi
  rm -f "$OUT/$name"
  sleep 1
}

drag_out "before the big drops" "$SLOT_X" "$SLOT_Y" notes.txt "$DATA/small/notes.txt" 60

# Icons flow across the file view, so a file is brought to the first slot by the view's name
# filter (Ctrl+F), which then shows it alone.
filter_files() {
  xdotool windowactivate --sync "$APP" 2>/dev/null
  sleep 0.3
  xdotool key ctrl+f
  sleep 0.3
  xdotool key ctrl+a BackSpace
  xdotool type --delay 40 "$1"
  sleep 1
}

if [ "$TENK" = 1 ]; then
  drop_in "$DATA/tenk" "$FILES_X" "$((FILES_Y + 100))"
  wait_encrypted "$DRIVE/many" 10000 900 || fail_setup "the 10,000 files were not encrypted"
  sleep 3
  shot tenk-in
  filter_files notes.txt
  for i in $(seq "$DRAGS"); do
    drag_out "after 10,000 files, drag $i" "$SLOT_X" "$SLOT_Y" notes.txt "$DATA/small/notes.txt" 60
  done
fi

drop_in "$DATA/big" "$FILES_X" "$((FILES_Y + 100))"
wait_encrypted "$DRIVE" 2 900 || fail_setup "the 2 GB file was not encrypted"
sleep 3
shot big-in
filter_files notes.txt
for i in $(seq "$DRAGS"); do
  drag_out "after 2 GB, drag $i" "$SLOT_X" "$SLOT_Y" notes.txt "$DATA/small/notes.txt" 60
done
filter_files big.bin
drag_out "after 2 GB, the 2 GB file" "$SLOT_X" "$SLOT_Y" big.bin "$DATA/big/big.bin" 600
keep_output
echo "$PASSED passed, $FAILED failed"
[ "$FAILED" -eq 0 ]
