#!/usr/bin/env bash
# Installs the Debian package into a fresh root of the release it was built
# for, as a user's `apt install ./morvadrive_<version>_amd64.deb` would
# (recommended packages left out, so that its Depends alone must do), runs
# `morvakey --version` and `morvadrive --help` there, checks that the menu
# entry, icon and manual pages are in place, then removes and purges the
# package and checks that nothing of it is left. It needs root, debootstrap
# and the package mirror of this machine's apt sources, and takes minutes: it
# is not part of the test command.
#   scripts/check-package.sh [RELEASE [DEB]]
# RELEASE is 12, 13, bookworm or trixie (default: this machine's); DEB the
# package (default: the one in build/). With MORVA_ROOT_BASE naming a root of
# that release as debootstrap made it, a copy of it stands in for a new one.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/debian-root.sh"
release=$(release_codename "${1:-$(. /etc/os-release && echo "$VERSION_CODENAME")}")
if [ $# -ge 2 ]; then
  deb=$(realpath "$2")
else
  debs=("$root"/build/morvadrive_*_amd64.deb)
  deb=${debs[0]}
fi
[ -f "$deb" ] || { echo "No package: build one with scripts/package.sh" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "check-package.sh needs root (debootstrap, chroot)" >&2; exit 1; }
number=$(release_number "$release")
fail() { echo "check-package: $*" >&2; exit 1; }
[[ $(dpkg-deb --field "$deb" Version) == *"+deb$number" ]] ||
  fail "$(basename "$deb") is not built for Debian $number"

fresh=$(mktemp -d /var/tmp/morvadrive-root.XXXXXX)
chmod 0755 "$fresh"
cleanup() {
  unmount_root "$fresh"
  rm -rf --one-file-system "$fresh"
}
trap cleanup EXIT
step() { echo; echo "== $* =="; }

if [ -n "${MORVA_ROOT_BASE:-}" ]; then
  step "a fresh Debian $number root, copied from $MORVA_ROOT_BASE"
  cp -a "$MORVA_ROOT_BASE/." "$fresh/"
else
  step "a fresh Debian $number root from the Debian mirror of this machine's apt sources"
  make_root "$release" "$fresh"
fi
mount_root "$fresh"
in_root "$fresh" apt-get update -qq
in_root "$fresh" dpkg-query -W -f='${Package}\n' | sort >"$fresh/tmp/packages.before"

step "apt install ./$(basename "$deb")"
cp "$deb" "$fresh/tmp/"
in_root "$fresh" apt-get install -y -q -o Dpkg::Use-Pty=0 --no-install-recommends "/tmp/$(basename "$deb")" | tail -n 3
in_root "$fresh" dpkg-query -W -f='${Package}\n' | sort | comm -13 "$fresh/tmp/packages.before" - |
  tr '\n' ' ' | fold -s -w 100 | sed '1s/^/Pulled in: /'
echo

step "morvakey --version"
in_root "$fresh" morvakey --version
step "morvadrive --help"
in_root "$fresh" morvadrive --help

step "the menu entry, icons, metadata, manual pages and completion"
in_root "$fresh" dpkg-query -L morvadrive | grep -E '/(applications|metainfo|man1|completions)/|/(48x48|scalable)/apps/'
missing=$(in_root "$fresh" dpkg-query -L morvadrive | while read -r path; do [ -e "$fresh$path" ] || echo "$path"; done)
[ -z "$missing" ] || fail "listed by dpkg but not installed: $missing"
desktop=$(in_root "$fresh" dpkg-query -L morvadrive | grep '\.desktop$')
grep -E '^(Name|Icon|Exec|Categories)=' "$fresh$desktop"

# Everything on the root's own file system but what apt and the kernel keep.
snapshot() {
  (cd "$fresh" && find . -xdev \( -path ./proc -o -path ./tmp -o -path ./var/cache/apt -o -path ./var/lib/apt \
    -o -path ./var/log -o -path ./var/lib/dpkg \) -prune -o -print) | sort
}
in_root "$fresh" dpkg-query -L morvadrive | sort >"$fresh/tmp/owned"
snapshot >"$fresh/tmp/installed"

step "apt remove morvadrive"
in_root "$fresh" apt-get remove -y -q -o Dpkg::Use-Pty=0 morvadrive | tail -n 2
snapshot >"$fresh/tmp/removed"
# A folder of the package may stay only when it is not empty or another
# package owns it too.
left=$(comm -12 <(sed 's|^|.|' "$fresh/tmp/owned") "$fresh/tmp/removed" | while read -r path; do
  if [ ! -d "$fresh/$path" ]; then
    echo "$path"
  elif [ -z "$(ls -A "$fresh/$path")" ] && ! in_root "$fresh" dpkg-query -S "${path#.}" >/dev/null 2>&1; then
    echo "$path"
  fi
done)
[ -z "$left" ] || fail "left behind after remove: $left"
added=$(comm -13 "$fresh/tmp/installed" "$fresh/tmp/removed")
[ -z "$added" ] || fail "made by the removal: $added"
gone=$(comm -23 "$fresh/tmp/installed" "$fresh/tmp/removed" | wc -l)
echo "Removed $gone files and folders; none of the package's files is left."

# Without configuration files of its own, remove leaves nothing to purge.
status=$(in_root "$fresh" dpkg-query -W -f='${db:Status-Abbrev}' morvadrive 2>/dev/null || true)
if [ -n "$status" ] && [[ $status != un* ]]; then
  step "apt purge morvadrive (dpkg still knows it: $status)"
  in_root "$fresh" apt-get purge -y -q -o Dpkg::Use-Pty=0 morvadrive | tail -n 1
  status=$(in_root "$fresh" dpkg-query -W -f='${db:Status-Abbrev}' morvadrive 2>/dev/null || true)
  [ -z "$status" ] || [[ $status == un* ]] || fail "dpkg still knows morvadrive after purge: $status"
fi
! ls "$fresh"/var/lib/dpkg/info/morvadrive.* >/dev/null 2>&1 || fail "dpkg still keeps morvadrive's lists"
echo "dpkg knows nothing more of morvadrive: nothing is left to purge."
echo
echo "The package installs, runs and removes cleanly in a fresh Debian $number root."
