#!/usr/bin/env bash
# fresh-chroot.sh [revision]: proves that the README's test command works on a brand-new Debian 12.
#
# Builds a minimal Debian 12 system (debootstrap --variant=minbase bookworm, then only git and
# ca-certificates), clones this repository into it at the given revision (default HEAD: commit what you
# want checked), and runs `bash .ci/run` there: the set-up installs the packages, builds with the
# sanitizers, runs every test and the fuzzers. Run it before a change to the set-up lands.
#
# Needs root and network access to a Debian mirror. Environment:
#   VX_CHROOT_DIR     where the new system goes (default: a new folder under /var/tmp); removed afterwards
#                     unless VX_CHROOT_KEEP=1
#   VX_CHROOT_MIRROR  Debian mirror (default http://deb.debian.org/debian)
#   VX_CHROOT_CPUS    CPU list to run on, as for taskset -c (e.g. 0,1 to time a 2-core machine)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
rev="$(git -C "$here" rev-parse --verify "${1:-HEAD}^{commit}")"
mirror="${VX_CHROOT_MIRROR:-http://deb.debian.org/debian}"
root="${VX_CHROOT_DIR:-$(mktemp -d /var/tmp/vexor-chroot.XXXXXX)}"
repo="$(git -C "$here" rev-parse --path-format=absolute --git-common-dir)"

if [ "$(id -u)" -ne 0 ]; then
  echo "fresh-chroot: run as root (debootstrap and chroot need it)" >&2
  exit 2
fi
if ! command -v debootstrap >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap
fi

mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount -l "${mounted[i]}" 2>/dev/null || true
  done
  if [ "${VX_CHROOT_KEEP:-0}" != 1 ]; then
    # Only remove the tree once nothing is mounted inside it any more.
    if ! grep -q " $root/" /proc/mounts; then rm -rf "$root"; fi
  else
    echo "fresh-chroot: kept $root"
  fi
}
trap cleanup EXIT
mount_in() {  # mount_in <target inside root> <mount arguments...>
  mkdir -p "$root$1"
  mount "${@:2}" "$root$1"
  mounted+=("$root$1")
}

started=$(date +%s)
# The new system's / must be open to every user, as on a real machine (mktemp makes it 0700): the
# tests that drop to "nobody" enter /tmp and /proc through it.
chmod 0755 "$root"
echo "fresh-chroot: debootstrap bookworm into $root"
debootstrap --variant=minbase bookworm "$root" "$mirror"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount_in /proc -t proc proc
mount_in /sys -t sysfs sysfs
mount_in /dev --bind /dev
mount_in /dev/pts --bind /dev/pts
mount_in /dev/shm -t tmpfs -o mode=1777 shm
# The repository is offered read-only; the clone inside is the chroot's own.
mount_in /mnt/vexor.git --bind -o ro "$repo"
mount -o remount,bind,ro "$root/mnt/vexor.git"

in_root() {
  local pin=()
  [ -n "${VX_CHROOT_CPUS:-}" ] && pin=(taskset -c "$VX_CHROOT_CPUS")
  "${pin[@]}" chroot "$root" /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
}
in_root bash -c 'export DEBIAN_FRONTEND=noninteractive; apt-get update -qq &&
  apt-get install -y -qq --no-install-recommends git ca-certificates'
in_root git clone -q --no-checkout /mnt/vexor.git /root/vexor
in_root git -C /root/vexor -c advice.detachedHead=false checkout -q "$rev"
echo "fresh-chroot: system ready after $(($(date +%s) - started)) s; running .ci/run at $rev"

ci_started=$(date +%s)
status=0
in_root bash -c 'cd /root/vexor && bash .ci/run' || status=$?
echo "fresh-chroot: .ci/run exited with $status after $(($(date +%s) - ci_started)) s" \
  "(whole check $(($(date +%s) - started)) s)"
exit $status
