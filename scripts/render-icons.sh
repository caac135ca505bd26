#!/usr/bin/env bash
# Renders the program's icon, resources/icons/morvadrive.svg, into the PNG
# sizes that are installed and compiled into the window; run it after
# changing the SVG and commit the PNGs with it. Needs rsvg-convert (Debian
# package librsvg2-bin).
set -euo pipefail
icons=$(cd "$(dirname "${BASH_SOURCE[0]}")/../resources/icons" && pwd)
for size in 16 22 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" "$icons/morvadrive.svg" -o "$icons/morvadrive-$size.png"
done
