# Sourced by the scripts that try MorvaDrive in a fresh Debian root: the
# supported releases, the mirror of this machine's apt sources, making a root
# with debootstrap and running commands in it. Needs root.

# release_codename 12|13|bookworm|trixie: the release's code name.
release_codename() {
  case "$1" in
    12 | bookworm) echo bookworm ;;
    13 | trixie) echo trixie ;;
    *) echo "Unsupported Debian release '$1': give 12 (bookworm) or 13 (trixie)" >&2; return 1 ;;
  esac
}

# release_number bookworm|trixie: the release's number, as in the package's +debN.
release_number() {
  case "$1" in
    bookworm) echo 12 ;;
    trixie) echo 13 ;;
  esac
}

# This machine's apt sources name the mirrors; the repository never does.
apt_source_uris() {
  local list
  for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list; do
    [ -f "$list" ] || continue
    case "$list" in
      *.sources) awk '/^URIs:/ {for (i = 2; i <= NF; i++) print $i}' "$list" ;;
      *) awk '$1 == "deb" {print ($2 ~ /^\[/ ? $3 : $2)}' "$list" ;;
    esac
  done
}
debian_mirror() { apt_source_uris | grep -E '/debian/?$' | head -n 1; }
debian_security_mirror() { apt_source_uris | grep -E '/debian-security/?$' | head -n 1; }

# make_root RELEASE DIR: a minimal root of RELEASE in DIR, with that release's
# updates and security fixes in its sources and no services started inside.
make_root() {
  local release=$1 dir=$2 mirror security
  mirror=$(debian_mirror)
  [ -n "$mirror" ] || { echo "No Debian mirror found in this machine's apt sources" >&2; return 1; }
  command -v debootstrap >/dev/null ||
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap </dev/null
  mkdir -p "$dir"
  # apt downloads as the user _apt, who must reach the root's folders.
  chmod 0755 "$dir"
  debootstrap --variant=minbase "$release" "$dir" "$mirror" >"$dir.debootstrap.log" 2>&1 ||
    { tail -20 "$dir.debootstrap.log" >&2; return 1; }
  rm -f "$dir.debootstrap.log" "$dir/etc/apt/sources.list"
  security=$(debian_security_mirror)
  {
    printf 'Types: deb\nURIs: %s\nSuites: %s %s-updates\nComponents: main\n' "$mirror" "$release" "$release"
    [ -z "$security" ] || printf '\nTypes: deb\nURIs: %s\nSuites: %s-security\nComponents: main\n' "$security" "$release"
  } >"$dir/etc/apt/sources.list.d/debian.sources"
  printf '#!/bin/sh\nexit 101\n' >"$dir/usr/sbin/policy-rc.d"
  chmod 0755 "$dir/usr/sbin/policy-rc.d"
}

# mount_root DIR / unmount_root DIR: the kernel's file systems a build and
# its tests need, and a /tmp of their own.
mount_root() {
  local dir=$1
  mount -t proc proc "$dir/proc"
  mount -t sysfs sysfs "$dir/sys"
  mount -t devpts -o newinstance,ptmxmode=0666 devpts "$dir/dev/pts"
  mkdir -p "$dir/dev/shm"
  mount -t tmpfs tmpfs "$dir/dev/shm"
  mount -t tmpfs -o mode=1777 tmpfs "$dir/tmp"
  mkdir -m 0700 "$dir/tmp/runtime"
}
unmount_root() {
  local dir=$1 point
  # Deepest first, whatever was mounted below the root.
  for point in $(awk -v d="$(realpath "$dir")" '$2 == d || index($2, d "/") == 1 {print $2}' /proc/mounts | sort -r); do
    umount "$point" 2>/dev/null || umount -l "$point"
  done
}

# in_root DIR COMMAND...: COMMAND as root in DIR, with a clean environment.
in_root() {
  local dir=$1
  shift
  chroot "$dir" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 TERM=dumb \
    XDG_RUNTIME_DIR=/tmp/runtime DEBIAN_FRONTEND=noninteractive "$@" </dev/null
}
