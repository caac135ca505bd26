#!/usr/bin/env bash
# Sets up this machine, builds MorvaDrive and starts it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh" "$root/build" RelWithDebInfo
exec "$root/build/ui/morvadrive" "$@"
