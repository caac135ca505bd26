#!/usr/bin/env bash
# Tries MorvaDrive as a new user of a Debian release would: in a fresh root of
# that release made with debootstrap, the committed tree (HEAD, as a clone has
# it) runs the set-up as root with nothing else done first, the normal build's
# whole test suite and the package's own checks; then the package is
# installed, run and removed in another fresh root (check-package.sh). It
# needs root and this machine's package mirror, and a full build: it is not
# part of the test command.
#   scripts/check-release.sh [--reuse] [--roots DIR] RELEASE
# RELEASE is 12, 13, bookworm or trixie. The roots are kept in DIR (default
# /var/tmp/morvadrive-roots): RELEASE-base as debootstrap made it, RELEASE as
# the last run left it. --reuse takes the base, the downloaded packages and
# the compiler cache of an earlier run instead of starting from nothing; the
# root the tree runs in is a fresh copy of the base either way.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/debian-root.sh"

reuse=false
roots=/var/tmp/morvadrive-roots
while [ $# -gt 1 ]; do
  case "$1" in
    --reuse) reuse=true; shift ;;
    --roots) roots=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -eq 1 ] || { echo "usage: $0 [--reuse] [--roots DIR] RELEASE" >&2; exit 2; }
release=$(release_codename "$1")
[ "$(id -u)" -eq 0 ] || { echo "check-release.sh needs root (debootstrap, chroot)" >&2; exit 1; }

base="$roots/$release-base"
fresh="$roots/$release"
downloads="$roots/$release-apt"
compiler_cache="$roots/$release-ccache"
mkdir -p "$roots"
trap 'unmount_root "$fresh"' EXIT
step() { echo; echo "== $* == ($(date -u +%H:%M:%S))"; }

if $reuse && [ -f "$base/etc/os-release" ]; then
  step "the Debian $(release_number "$release") root of an earlier run, as debootstrap made it"
else
  step "a fresh Debian $(release_number "$release") root from the Debian mirror of this machine's apt sources"
  rm -rf --one-file-system "$base" "$downloads" "$compiler_cache"
  make_root "$release" "$base"
fi
unmount_root "$fresh"
rm -rf --one-file-system "$fresh"
cp -a "$base" "$fresh"
mount_root "$fresh"
mkdir -p "$downloads/partial" "$compiler_cache"
mount --bind "$downloads" "$fresh/var/cache/apt/archives"
grep PRETTY_NAME "$fresh/etc/os-release"

commit=$(git -C "$root" rev-parse --short HEAD)
step "the committed tree at $commit"
mkdir "$fresh/src"
git -C "$root" archive HEAD | tar -x -C "$fresh/src"
[ -z "$(git -C "$root" status --porcelain)" ] || echo "(changes not committed are left out)"

# A rerun builds from the compiler cache of the last; the set-up is not
# given a head start otherwise.
launcher=()
if $reuse; then
  in_root "$fresh" apt-get update -qq
  in_root "$fresh" apt-get install -y -qq -o Dpkg::Use-Pty=0 --no-install-recommends ccache >/dev/null
  mkdir -p "$fresh/root/.cache/ccache"
  mount --bind "$compiler_cache" "$fresh/root/.cache/ccache"
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

step "set-up as root, building with warnings as errors (scripts/setup.sh)"
in_root "$fresh" bash /src/scripts/setup.sh /src/build RelWithDebInfo -DMORVA_WERROR=ON "${launcher[@]}"
in_root "$fresh" g++ --version | head -n 1

step "set up and start, as the README shows it (bash scripts/run.sh --version)"
in_root "$fresh" bash -c 'cd /src && bash scripts/run.sh --version'

step "the whole test suite of the normal build"
in_root "$fresh" env QT_QPA_PLATFORM=offscreen ctest --test-dir /src/build --output-on-failure -j "$(nproc)"

step "the Debian package and its checks (scripts/package.sh)"
in_root "$fresh" bash /src/scripts/package.sh /src/build
debs=("$fresh"/src/build/morvadrive_*_amd64.deb)

step "the package in another fresh root (scripts/check-package.sh)"
unmount_root "$fresh"
MORVA_ROOT_BASE="$base" "$root/scripts/check-package.sh" "$release" "${debs[0]}"
echo
echo "MorvaDrive at $commit sets up, passes its tests and packages on Debian $(release_number "$release")."
