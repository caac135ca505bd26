#!/usr/bin/env bash
# The drive in a folder that a real sync client keeps in step with another
# machine: two Syncthing instances (the Debian package) sync the drive
# folders of two throwaway homes, and each side is driven through the drive
# services as the window drives them (tests/trial/sync_trial_side.cpp).
# Everything stays on 127.0.0.1: no discovery, relays, NAT traversal, usage
# or crash reports, or upgrades. Prints a line per check and a final
# "N passed, M failed"; exit status 0 only when all passed. Takes a few
# minutes, so the test command does not run it.
#
#   bash scripts/trial-sync.sh [BUILD_DIR]     (default: build)
#
# TRIAL_KEEP=1 keeps the scratch folder, with both sides' logs, for a look.
set -uo pipefail
# The whole trial is bounded, whatever hangs; the clean-up runs then too.
if [ -z "${TRIAL_BOUNDED:-}" ]; then TRIAL_BOUNDED=1 exec timeout 900 bash "$0" "$@"; fi
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
command -v syncthing >/dev/null || { echo "needs syncthing: apt-get install syncthing" >&2; exit 2; }
cmake --build "$build" --target sync_trial_side >/dev/null || exit 2
side_program=$build/tests/trial/sync_trial_side

work=$(mktemp -d /tmp/trial-sync.XXXXXX)
pids=()
cleanup() {
  exec 7>&- 2>/dev/null
  stop_syncthing a
  stop_syncthing b
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  if [ -n "${TRIAL_KEEP:-}" ]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'echo "trial-sync: stopped" >&2; exit 124' TERM INT

passed=0
failed=0
check() {
  local what=$1
  shift
  if "$@"; then
    echo "PASS: $what"
    passed=$((passed + 1))
  else
    echo "FAIL: $what"
    failed=$((failed + 1))
  fi
}

# wait_until SECONDS COMMAND...: true once the command succeeds.
wait_until() {
  local end=$((SECONDS + $1))
  shift
  while ((SECONDS < end)); do
    "$@" && return 0
    sleep 0.5
  done
  return 1
}

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
digest() { sha256sum "$1" 2>/dev/null | cut -d' ' -f1; }
same_file() { [ -f "$1" ] && [ -f "$2" ] && [ "$(digest "$1")" = "$(digest "$2")" ]; }

drive() { echo "$work/$1/MorvaDrive"; }
# side NAME REQUEST...: one run of the services on that side's drive.
side() {
  local name=$1
  shift
  timeout 300 "$side_program" "$(drive "$name")" "$@" >>"$work/$name/side.log" 2>&1
}
decrypted() { side "$1" open "$2" "$work/$1/out" && cat "$work/$1/out"; }

# --- two homes, each with a drive folder and a Syncthing of its own -------
declare -A device listen gui apikey
for name in a b; do
  mkdir -p "$(drive $name)/.keypics" "$work/$name/private"
  chmod 700 "$work/$name/private"
  HOME=$work/$name syncthing generate --home="$work/$name/st" --no-default-folder >/dev/null 2>&1 || exit 2
  device[$name]=$(HOME=$work/$name syncthing serve --home="$work/$name/st" --device-id)
  listen[$name]=$(free_port)
  gui[$name]=$(free_port)
  apikey[$name]=trial-$name-$RANDOM$RANDOM
done

# configure NAME OTHER: this side's settings, the other side as its only
# device at its loopback address, and the drive folder shared with it.
configure() {
  local name=$1 other=$2
  python3 - "$work/$name/st/config.xml" "$(drive "$name")" "${device[$name]}" "${device[$other]}" \
    "${listen[$name]}" "${listen[$other]}" "${gui[$name]}" "${apikey[$name]}" <<'EOF'
import sys
import xml.etree.ElementTree as ET
config, folder, me, other, listen, other_listen, gui_port, key = sys.argv[1:]
tree = ET.parse(config)
root = tree.getroot()
for old in root.findall("device") + root.findall("folder"):
    root.remove(old)
for device_id, port in ((me, listen), (other, other_listen)):
    device = ET.SubElement(root, "device", id=device_id, name=device_id[:7], compression="metadata",
                           introducer="false", skipIntroductionRemovals="false", introducedBy="")
    ET.SubElement(device, "address").text = f"tcp://127.0.0.1:{port}"
    ET.SubElement(device, "paused").text = "false"
    ET.SubElement(device, "autoAcceptFolders").text = "false"
    # Slow enough that a big file's download stays unfinished for a while.
    ET.SubElement(device, "maxRecvKbps").text = "2000"
shared = ET.SubElement(root, "folder", id="morvadrive", label="MorvaDrive", path=folder, type="sendreceive",
                       rescanIntervalS="5", fsWatcherEnabled="true", fsWatcherDelayS="1", ignorePerms="false",
                       autoNormalize="true")
for device_id in (me, other):
    ET.SubElement(shared, "device", id=device_id, introducedBy="")
# Not filled in when the folder is written by hand: without it, the losing
# side of a conflict is dropped instead of kept as a conflict copy.
ET.SubElement(shared, "maxConflicts").text = "10"
gui = root.find("gui")
gui.set("enabled", "true")
gui.set("tls", "false")
gui.find("address").text = f"127.0.0.1:{gui_port}"
gui.find("apikey").text = key
options = root.find("options")
for old in options.findall("listenAddress"):
    options.remove(old)
ET.SubElement(options, "listenAddress").text = f"tcp://127.0.0.1:{listen}"
settings = {
    "globalAnnounceEnabled": "false", "localAnnounceEnabled": "false", "relaysEnabled": "false",
    "natEnabled": "false", "urAccepted": "-1", "urSeen": "3", "startBrowser": "false",
    "autoUpgradeIntervalH": "0", "crashReportingEnabled": "false", "announceLANAddresses": "false",
    "limitBandwidthInLan": "true",
    "stunKeepaliveStartS": "0", "stunKeepaliveMinS": "0",
}
for tag, value in settings.items():
    element = options.find(tag)
    if element is None:
        element = ET.SubElement(options, tag)
    element.text = value
for tag in ("globalAnnounceServer", "stunServer"):
    for old in options.findall(tag):
        options.remove(old)
tree.write(config)
EOF
}
configure a b
configure b a

start_syncthing() {
  local name=$1
  HOME=$work/$name STNOUPGRADE=1 syncthing serve --home="$work/$name/st" --no-browser --no-restart \
    --logflags=0 >>"$work/$name/st.log" 2>&1 &
  pids+=($!)
  eval "syncthing_$name=$!"
}
# Its process and the one it runs Syncthing in; none before it starts.
syncthing_processes() {
  local monitor
  eval "monitor=\${syncthing_$1:-}"
  [ -n "$monitor" ] && echo "$monitor" $(pgrep -P "$monitor")
}
stop_syncthing() {
  local processes
  processes=$(syncthing_processes "$1") || return 0
  kill $processes 2>/dev/null
  for _ in $(seq 50); do
    kill -0 $processes 2>/dev/null || return 0
    sleep 0.2
  done
  kill -KILL $processes 2>/dev/null
}
api() { curl -sf -H "X-API-Key: ${apikey[$1]}" "http://127.0.0.1:${gui[$1]}/rest/$2" "${@:3}"; }
connected() { api "$1" system/connections | grep -q '"connected": true'; }
start_syncthing a
start_syncthing b
check "the two sync clients connect over loopback" wait_until 60 connected a

# --- a dropped file arrives and opens on the other side -------------------
# The keypic travels like any file; no copy is made by hand.
python3 -c '
import random, sys
random.seed(2468)
size = 1500
sys.stdout.buffer.write(b"P6\n%d %d\n255\n" % (size, size) + random.randbytes(size * size * 3))
' >"$(drive a)/.keypics/key.ppm"
check "the keypic arrives in the other drive" wait_until 60 same_file "$(drive a)/.keypics/key.ppm" "$(drive b)/.keypics/key.ppm"

mkdir -p "$work/plain"
head -c 200000 /dev/urandom >"$work/plain/plan.bin"
check "a file is dropped into drive A" side a drop "$work/plain/plan.bin"
check "it arrives in drive B" wait_until 60 same_file "$(drive a)/plan.bin" "$(drive b)/plan.bin"
opened_in_b() { side b open plan.bin "$work/b/plan.bin" && cmp -s "$work/plain/plan.bin" "$work/b/plan.bin"; }
check "it opens in drive B with the same keypic and PIN, byte-identical" opened_in_b

# --- a save-back while the other side changes the same file ---------------
printf 'version 1\n' >"$work/plain/notes.txt"
side a drop "$work/plain/notes.txt"
check "notes.txt reaches drive B" wait_until 60 same_file "$(drive a)/notes.txt" "$(drive b)/notes.txt"
# Side A opens notes.txt and keeps it open while side B saves a change.
mkfifo "$work/a/requests"
"$side_program" "$(drive a)" edit notes.txt "$work/a/private" <"$work/a/requests" >"$work/a/edit.log" 2>&1 &
editor=$!
pids+=($editor)
exec 7>"$work/a/requests"
wait_until 120 grep -q '^copy ' "$work/a/edit.log"
echo "write version 1, edited on A" >&7
printf 'write version 1, edited on B\nend\n' | timeout 300 "$side_program" "$(drive b)" edit notes.txt \
  "$work/b/private" >>"$work/b/side.log" 2>&1
check "side B saves its change back" grep -q "asked to save .* back into $(drive b)/notes.txt" "$work/b/side.log"
check "side B's change reaches drive A while A's copy is open" wait_until 60 same_file "$(drive a)/notes.txt" "$(drive b)/notes.txt"
echo end >&7
exec 7>&-
wait "$editor"
check "side A is told that both versions are kept" grep -q '^told: notes.txt changed in the drive' "$work/a/edit.log"
both_kept() { same_file "$(drive a)/notes (2).txt" "$(drive b)/notes (2).txt" && same_file "$(drive a)/notes.txt" "$(drive b)/notes.txt"; }
check "both versions reach both drives" wait_until 60 both_kept
for name in a b; do
  check "drive ${name^^}: notes.txt holds B's change" [ "$(decrypted "$name" notes.txt)" = "version 1, edited on B" ]
  check "drive ${name^^}: notes (2).txt holds A's change" [ "$(decrypted "$name" "notes (2).txt")" = "version 1, edited on A" ]
done

# --- the sync client's conflict and temporary files -----------------------
# Both sides change notes.txt while they cannot reach each other, each
# change known to its own sync client before they meet again.
stop_syncthing b
printf 'write conflicting change of A\nend\n' | side a edit notes.txt "$work/a/private"
api a "db/scan?folder=morvadrive" -X POST
sleep 1.5
printf 'write conflicting change of B\nend\n' | side b edit notes.txt "$work/b/private"
start_syncthing b
conflict_in() { compgen -G "$(drive "$1")/notes.sync-conflict-*.txt" >/dev/null; }
conflicts_in_both() { conflict_in a && conflict_in b; }
check "the sync client makes a conflict file of the losing change" wait_until 120 conflicts_in_both
conflict=$(basename "$(compgen -G "$(drive b)/notes.sync-conflict-*.txt" | head -n1)")

# A big file whose download into drive B is under way: its temporary file.
head -c 40000000 /dev/urandom >"$work/plain/big.bin"
side a drop "$work/plain/big.bin"
downloading() { compgen -G "$(drive b)/.syncthing.big.bin.tmp" >/dev/null; }
check "drive B holds the sync client's temporary file of a download" wait_until 60 downloading
# The services start on drive B, which sweeps unfinished writes, and show
# its folder.
side b rows
rows=$(sed -n 's/^row //p' "$work/b/side.log")
echo "$rows" | sed 's/^/    row: /'
check "the conflict file is not swept" [ -f "$(drive b)/$conflict" ]
check "the conflict file is shown and opens" grep -qxF "$conflict opens" <<<"$rows"
check "the temporary file is not swept while the download runs" downloading
check "the temporary file is not shown" bash -c '! grep -q "^\.syncthing\." <<<"$1"' _ "$rows"
check "no row is a file that does not open" bash -c '! grep -q " does not open$" <<<"$1"' _ "$rows"
check "the download completes in drive B" wait_until 120 same_file "$(drive a)/big.bin" "$(drive b)/big.bin"
check "the big file opens in drive B, byte-identical" bash -c "'$side_program' '$(drive b)' open big.bin '$work/b/big.out' >/dev/null 2>&1 && cmp -s '$work/plain/big.bin' '$work/b/big.out'"

# --- nothing left loopback -------------------------------------------------
# Every socket of both sync clients: bound to 127.0.0.1, and its peer on
# 127.0.0.1 too, or none (a listening socket).
only_loopback() {
  local name sockets
  for name in a b; do
    sockets=$(ss -tunapH | grep -E "pid=($(syncthing_processes $name | tr ' ' '|')),")
    [ -n "$sockets" ] || return 1
    awk '$5 !~ /^127\.0\.0\.1:/ || ($6 !~ /^127\.0\.0\.1:/ && $6 !~ /^(\*|0\.0\.0\.0):\*$/) { bad = 1; print "    not loopback: " $0 }
         END { exit bad }' <<<"$sockets" || return 1
  done
}
check "the sync clients' sockets are all on 127.0.0.1" only_loopback

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
