#!/usr/bin/env bash
# Builds the Debian package morvadrive_<version>+deb<release>_amd64.deb for
# this machine's Debian release into the build folder and checks it: its file
# list, the desktop entry, the AppStream metadata, the manual pages, the shell
# completion, the programs' versions and lintian (errors fail; warnings are
# shown).
#   scripts/package.sh [BUILD_DIR]
# Without BUILD_DIR the set-up builds build/ first; with it, the folder is
# taken as built.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ $# -ge 1 ]; then
  build=$(cd "$1" && pwd)
else
  build="$root/build"
  "$root/scripts/setup.sh" "$build" RelWithDebInfo
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package check: $*" >&2; exit 1; }

echo "== Debian package =="
rm -f "$build"/morvadrive_*.deb
(cd "$build" && cpack -G DEB >"$work/cpack.log") || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
debs=("$build"/morvadrive_*_amd64.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then fail "no single morvadrive_<version>_amd64.deb in $build"; fi
deb=${debs[0]}
echo "Built $deb"
dpkg-deb --field "$deb" Package Version Depends Recommends

# The files and their modes, against the list kept with the sources.
dpkg-deb --contents "$deb" | awk '{print $1, $6}' | sort >"$work/contents"
sort "$root/packaging/expected-contents.txt" | diff -u - "$work/contents" ||
  fail "the package's files differ from packaging/expected-contents.txt (- expected, + built)"

# The libraries come from the binaries, the platform plugins by name.
depends=$(dpkg-deb --field "$deb" Depends)
for needed in libqt6widgets6 libcrypto++8 libspng0 qt6-qpa-plugins xdg-utils; do
  [[ $depends == *"$needed"* ]] || fail "Depends lacks $needed: $depends"
done
recommends=$(dpkg-deb --field "$deb" Recommends)
[[ $recommends == *qt6-wayland* ]] || fail "Recommends lacks qt6-wayland: $recommends"

unpacked="$work/root"
dpkg-deb -x "$deb" "$unpacked"
# The package's version is the programs' one and the release it is built for.
version=$(dpkg-deb --field "$deb" Version)
release=$(. /etc/os-release && echo "$VERSION_ID")
[[ $version == *"+deb$release" ]] || fail "version $version does not name Debian $release"
mkdir -m 0700 "$work/runtime"
for program in morvakey morvadrive; do
  printed=$(env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$work/runtime" "$unpacked/usr/bin/$program" --version)
  [ "$printed" = "$program ${version%+deb*}" ] || fail "$program --version prints '$printed', the package is $version"
done

desktop-file-validate "$unpacked"/usr/share/applications/*.desktop
echo "Desktop entry: valid"
appstreamcli validate --no-net "$unpacked"/usr/share/metainfo/*.metainfo.xml

for page in "$unpacked"/usr/share/man/man1/*.1.gz; do
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" >/dev/null 2>"$work/man.warnings"
  [ ! -s "$work/man.warnings" ] || { cat "$work/man.warnings" >&2; fail "warnings in $(basename "$page")"; }
done
echo "Manual pages: no warnings"

# The completion offers what its words ask for.
mkdir "$work/pictures"
touch "$work/pictures/keypic.jpg" "$work/pictures/notes.txt"
completions=$(cd "$work/pictures" && bash -c '
  source /usr/share/bash-completion/bash_completion
  source "$1"
  complete_line() {
    COMP_WORDS=(morvakey "$@"); COMP_CWORD=$#; COMPREPLY=()
    COMP_LINE="${COMP_WORDS[*]}"; COMP_POINT=${#COMP_LINE}
    _morvakey morvakey "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]}"
    echo "$*: ${COMPREPLY[*]}"
  }
  complete_line -m low; complete_line -c ""; complete_line -ver; complete_line -p 482913 ""
' bash "$unpacked/usr/share/bash-completion/completions/morvakey")
expected_completions='-m low: lowxor lowmerge
-c : a x ax
-ver: -version
-p 482913 : keypic.jpg'
[ "$completions" = "$expected_completions" ] || fail "bash completion offers:
$completions"
echo "Bash completion: switches, modes, ciphers and pictures offered"

echo "== lintian =="
lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian found errors"
echo "Package checks passed: $deb"
