#!/usr/bin/env bash
# File encryption and decryption throughput of morvakey for each cipher, with
# peak memory, next to baselines measured in the same run: a plain copy of the
# same file (with and without flushing it to disk, since morvakey flushes each
# output before renaming it into place) and the raw cipher speed reported by
# `openssl speed`. Each run is repeated and the fastest kept, since other work
# on the machine slows single runs; every run writes a new output file, as the
# copies do. MB = 10^6 bytes.
#   bench/file_cipher.sh [BUILD_DIR [SIZE_MIB [RUNS]]]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-"$root/build"}
mib=${2:-256}
runs=${3:-5}
cli="$build/cli/morvakey"
[ -x "$cli" ] || { echo "no $cli: build first (scripts/setup.sh)" >&2; exit 1; }
command -v /usr/bin/time >/dev/null || { echo "needs GNU time (Debian package 'time')" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/morva-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
bytes=$((mib * 1048576))
head -c "$bytes" /dev/urandom >"$work/plain"
key=$(head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n')

# measure LABEL OUTPUT COMMAND...: prints "LABEL wall cpu peakKiB" of the
# fastest of $runs runs, OUTPUT removed before each
measure() {
  local label=$1 output=$2 best=
  shift 2
  for _ in $(seq "$runs"); do
    rm -f "$output"
    /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@"
    read -r wall user sys peak <"$work/time"
    if [ -z "$best" ] || [ "$(echo "$wall < $best" | bc -l)" = 1 ]; then
      best=$wall
      cpu=$(echo "$user + $sys" | bc -l)
      bestPeak=$peak
    fi
  done
  echo "$label $best $cpu $bestPeak"
}

raw_speed() {  # MB/s of openssl's EVP cipher on 16 KiB blocks
  openssl speed -evp "$1" -bytes 16384 -seconds 2 2>/dev/null | awk 'END { sub(/k$/, "", $NF); printf "%.0f", $NF / 1000 }'
}

results=()
results+=("$(measure "copy" "$work/copy" cp "$work/plain" "$work/copy")")
results+=("$(measure "copy+flush" "$work/copy" sh -c "cp '$work/plain' '$work/copy' && sync '$work/copy'")")
rm -f "$work/copy"
for cipher in a x ax; do
  results+=("$(measure "encrypt-$cipher" "$work/sealed" "$cli" -k "$key" -c "$cipher" -e -ff -t "$work/plain" -u "$work/sealed")")
  results+=("$(measure "decrypt-$cipher" "$work/back" "$cli" -k "$key" -c "$cipher" -d -ff -t "$work/sealed" -u "$work/back")")
  cmp -s "$work/plain" "$work/back" || { echo "round trip of -c $cipher differs" >&2; exit 1; }
  rm -f "$work/sealed" "$work/back"
done

aes=$(raw_speed aes-256-gcm)
chacha=$(raw_speed chacha20-poly1305)
layered=$(echo "1 / (1 / $aes + 1 / $chacha)" | bc -l)

echo "File cipher throughput: $mib MiB file in $work, fastest of $runs runs each"
echo "raw cipher speed (openssl speed, 16 KiB blocks): aes-256-gcm $aes MB/s, chacha20-poly1305 $chacha MB/s, both in sequence $(printf '%.0f' "$layered") MB/s"
read -r _ flushWall _ <<<"${results[1]}"
printf '%-14s %8s %9s %9s %12s %14s %14s %14s\n' run "wall s" "MB/s" "cpu s" "peak MiB" "wall/raw" "cpu MB/s/raw" \
  "vs copy+flush"
for row in "${results[@]}"; do
  read -r label wall cpu peak <<<"$row"
  rate=$(echo "$bytes / $wall / 1000000" | bc -l)
  cpurate=$(echo "$bytes / ($cpu + 0.0001) / 1000000" | bc -l)
  case $label in
    *-a) raw=$aes ;;
    *-x) raw=$chacha ;;
    *-ax) raw=$layered ;;
    *) raw= ;;
  esac
  versusFlush=$(echo "$flushWall / $wall" | bc -l)  # speed as a share of the flushed copy's
  if [ -n "$raw" ]; then
    printf '%-14s %8.2f %9.0f %9.2f %12.1f %14.2f %14.2f %14.2f\n' "$label" "$wall" "$rate" "$cpu" \
      "$(echo "$peak / 1024" | bc -l)" "$(echo "$rate / $raw" | bc -l)" "$(echo "$cpurate / $raw" | bc -l)" "$versusFlush"
  else
    printf '%-14s %8.2f %9.0f %9.2f %12.1f %14s %14s %14.2f\n' "$label" "$wall" "$rate" "$cpu" \
      "$(echo "$peak / 1024" | bc -l)" - - "$versusFlush"
  fi
done
