#!/usr/bin/env bash
# Installs the Debian package into a fresh Debian 12 root, as a user's
# `apt install ./morvadrive_<version>_amd64.deb` would (recommended packages
# left out, so that its Depends alone must do), runs `morvakey --version` and
# `morvadrive --help` there, checks that the menu entry, icon and manual pages
# are in place, then removes and purges the package and checks that nothing of
# it is left. It needs root, debootstrap and the package mirror of this
# machine's apt sources, and takes minutes: it is not part of the test command.
#   scripts/check-package.sh [DEB]      (default: the one in build/)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ $# -ge 1 ]; then
  deb=$(realpath "$1")
else
  debs=("$root"/build/morvadrive_*_amd64.deb)
  deb=${debs[0]}
fi
[ -f "$deb" ] || { echo "No package: build one with scripts/package.sh" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "check-package.sh needs root (debootstrap, chroot)" >&2; exit 1; }
command -v debootstrap >/dev/null || {
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap </dev/null
}

# The Debian mirror this machine installs from, and its sources for the root.
sources=/etc/apt/sources.list.d/debian.sources
if [ -f "$sources" ]; then
  mirror=$(awk '/^URIs:/ {print $2; exit}' "$sources")
else
  sources=/etc/apt/sources.list
  mirror=$(awk '$1 == "deb" && $0 ~ /bookworm/ {print $2; exit}' "$sources")
fi
[ -n "$mirror" ] || { echo "No Debian mirror found in this machine's apt sources" >&2; exit 1; }

fresh=$(mktemp -d /var/tmp/morvadrive-root.XXXXXX)
# apt downloads as the user _apt, who must reach the root's folders.
chmod 0755 "$fresh"
cleanup() {
  umount "$fresh/dev/pts" 2>/dev/null || true
  umount "$fresh/proc" 2>/dev/null || true
  rm -rf --one-file-system "$fresh"
}
trap cleanup EXIT
in_root() { chroot "$fresh" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 \
  XDG_RUNTIME_DIR=/tmp/runtime DEBIAN_FRONTEND=noninteractive "$@" </dev/null; }
step() { echo; echo "== $* =="; }
fail() { echo "check-package: $*" >&2; exit 1; }

step "a fresh Debian 12 root from the Debian mirror of this machine's apt sources"
debootstrap --variant=minbase bookworm "$fresh" "$mirror" >"$fresh.log" 2>&1 || { tail -20 "$fresh.log" >&2; exit 1; }
rm -f "$fresh.log"
# With this machine's sources, updates and security fixes included.
if [ "$sources" = /etc/apt/sources.list ]; then
  cp "$sources" "$fresh/etc/apt/sources.list"
else
  cp "$sources" "$fresh/etc/apt/sources.list.d/"
  rm -f "$fresh/etc/apt/sources.list"
fi
mount -t proc proc "$fresh/proc"
mount -t devpts -o newinstance,ptmxmode=0666 devpts "$fresh/dev/pts"
# No services are started inside the root.
printf '#!/bin/sh\nexit 101\n' >"$fresh/usr/sbin/policy-rc.d"
chmod 0755 "$fresh/usr/sbin/policy-rc.d"
mkdir -m 0700 "$fresh/tmp/runtime"
in_root apt-get update -qq
in_root dpkg-query -W -f='${Package}\n' | sort >"$fresh/tmp/packages.before"

step "apt install ./$(basename "$deb")"
cp "$deb" "$fresh/tmp/"
in_root apt-get install -y -q -o Dpkg::Use-Pty=0 --no-install-recommends "/tmp/$(basename "$deb")" | tail -n 3
in_root dpkg-query -W -f='${Package}\n' | sort | comm -13 "$fresh/tmp/packages.before" - |
  tr '\n' ' ' | fold -s -w 100 | sed '1s/^/Pulled in: /'
echo

step "morvakey --version"
in_root morvakey --version
step "morvadrive --help"
in_root morvadrive --help

step "the menu entry, icons, metadata, manual pages and completion"
in_root dpkg-query -L morvadrive | grep -E '/(applications|metainfo|man1|completions)/|/(48x48|scalable)/apps/'
missing=$(in_root dpkg-query -L morvadrive | while read -r path; do [ -e "$fresh$path" ] || echo "$path"; done)
[ -z "$missing" ] || fail "listed by dpkg but not installed: $missing"
desktop=$(in_root dpkg-query -L morvadrive | grep '\.desktop$')
grep -E '^(Name|Icon|Exec|Categories)=' "$fresh$desktop"

# Everything on the root's own file system but what apt and the kernel keep.
snapshot() {
  (cd "$fresh" && find . -xdev \( -path ./proc -o -path ./tmp -o -path ./var/cache/apt -o -path ./var/lib/apt \
    -o -path ./var/log -o -path ./var/lib/dpkg \) -prune -o -print) | sort
}
in_root dpkg-query -L morvadrive | sort >"$fresh/tmp/owned"
snapshot >"$fresh/tmp/installed"

step "apt remove morvadrive"
in_root apt-get remove -y -q -o Dpkg::Use-Pty=0 morvadrive | tail -n 2
snapshot >"$fresh/tmp/removed"
# A folder of the package may stay only when it is not empty or another
# package owns it too.
left=$(comm -12 <(sed 's|^|.|' "$fresh/tmp/owned") "$fresh/tmp/removed" | while read -r path; do
  if [ ! -d "$fresh/$path" ]; then
    echo "$path"
  elif [ -z "$(ls -A "$fresh/$path")" ] && ! in_root dpkg-query -S "${path#.}" >/dev/null 2>&1; then
    echo "$path"
  fi
done)
[ -z "$left" ] || fail "left behind after remove: $left"
added=$(comm -13 "$fresh/tmp/installed" "$fresh/tmp/removed")
[ -z "$added" ] || fail "made by the removal: $added"
gone=$(comm -23 "$fresh/tmp/installed" "$fresh/tmp/removed" | wc -l)
echo "Removed $gone files and folders; none of the package's files is left."

# Without configuration files of its own, remove leaves nothing to purge.
status=$(in_root dpkg-query -W -f='${db:Status-Abbrev}' morvadrive 2>/dev/null || true)
if [ -n "$status" ] && [[ $status != un* ]]; then
  step "apt purge morvadrive (dpkg still knows it: $status)"
  in_root apt-get purge -y -q -o Dpkg::Use-Pty=0 morvadrive | tail -n 1
  status=$(in_root dpkg-query -W -f='${db:Status-Abbrev}' morvadrive 2>/dev/null || true)
  [ -z "$status" ] || [[ $status == un* ]] || fail "dpkg still knows morvadrive after purge: $status"
fi
! ls "$fresh"/var/lib/dpkg/info/morvadrive.* >/dev/null 2>&1 || fail "dpkg still keeps morvadrive's lists"
echo "dpkg knows nothing more of morvadrive: nothing is left to purge."
echo
echo "The package installs, runs and removes cleanly in a fresh Debian 12 root."
