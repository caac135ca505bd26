#!/usr/bin/env bash
# Prepares this machine for MorvaDrive: the Debian packages it builds with,
# the en_US.UTF-8 locale, and a configured, built tree.
#   scripts/setup.sh [BUILD_DIR [CMAKE_BUILD_TYPE [extra cmake args...]]]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# The few package names that differ between the Debian releases supported.
. /etc/os-release
case "${VERSION_CODENAME:-}" in
  bookworm) clang_runtime=libclang-rt-14-dev ;;
  trixie) clang_runtime=libclang-rt-19-dev ;;
  *)
    echo "MorvaDrive sets up on Debian 12 (bookworm) and Debian 13 (trixie); this is ${PRETTY_NAME:-an unknown system}." >&2
    exit 1
    ;;
esac

packages=(
  g++ cmake ninja-build pkg-config locales openssl nlohmann-json3-dev time bc
  libcrypto++-dev libssl-dev libsodium-dev libspng-dev libpcg-cpp-dev libjpeg62-turbo-dev libfmt-dev
  qt6-base-dev libxcb1-dev libxcb-xinput-dev libgtest-dev libgmock-dev libbenchmark-dev libjpeg-turbo-progs
  clang "$clang_runtime"
  adwaita-icon-theme xvfb openbox imagemagick dbus weston qt6-wayland
  dpkg-dev file desktop-file-utils appstream man-db lintian bash-completion
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "MorvaDrive needs these Debian packages, which are not installed:" >&2
    echo "  apt-get install -y ${missing[*]}" >&2
    echo "Run that line as root (or run this script as root), then run this script again." >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi

# The size texts are formatted with the en_US.UTF-8 locale's punctuation.
if ! locale -a 2>/dev/null | grep -qix 'en_US.utf8'; then
  if [ "$(id -u)" -eq 0 ]; then
    sed -i 's/^# *\(en_US.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^en_US.UTF-8 UTF-8' /etc/locale.gen || echo 'en_US.UTF-8 UTF-8' >> /etc/locale.gen
    locale-gen >/dev/null
  else
    echo "Note: the en_US.UTF-8 locale is not installed (run 'locale-gen en_US.UTF-8' as root)." >&2
  fi
fi

build=${1:-"$root/build"}
type=${2:-RelWithDebInfo}
shift $(( $# > 2 ? 2 : $# ))
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
