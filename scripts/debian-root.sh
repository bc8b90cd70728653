# SPDX-FileCopyrightText: 2001-2026 Orvelo
# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts that work in a fresh Debian root (the package test, test-debian13.sh):
# a base root made once by debootstrap (minbase) and kept with the packages apt downloads in
# $VRX_DEBOOTSTRAP_CACHE (default /var/cache/vrxtool-debootstrap), outside any clone; each run
# works in a copy of its own, removed at the end. The caller defines unavailable() (what to do
# when no root can be made: fail or skip) before calling these.

debian_root_cache=${VRX_DEBOOTSTRAP_CACHE:-/var/cache/vrxtool-debootstrap}
debian_root_mirror=${VRX_DEBIAN_MIRROR:-http://deb.debian.org/debian}
debian_root_mounts=()

# debian_root_make SUITE WORKDIR: a copy of SUITE's base root in WORKDIR/root, set as $root.
debian_root_make() {
  local suite=$1 work=$2
  local base=$debian_root_cache/$suite-minbase
  debian_root_archives=$debian_root_cache/$suite-archives
  [ "$(id -u)" -eq 0 ] || unavailable "debootstrap and chroot need root, and this runs as $(id -un)"
  command -v debootstrap >/dev/null || unavailable "debootstrap is not installed (scripts/install-deps.sh installs it)"
  mkdir -p "$debian_root_archives"
  # Other builds on this machine may do the same: the lock guards the base root and the
  # package cache.
  exec 9>"$debian_root_cache/lock"
  flock 9
  if [ ! -f "$base/.complete" ]; then
    echo "Making the $suite base root in $base (once; later runs reuse it)"
    rm -rf "$base" "$base.new"
    if ! debootstrap --variant=minbase "$suite" "$base.new" "$debian_root_mirror" \
      >"$debian_root_cache/$suite-debootstrap.log" 2>&1; then
      tail -15 "$debian_root_cache/$suite-debootstrap.log"
      rm -rf "$base.new"
      flock -u 9
      unavailable "debootstrap could not make a $suite root from $debian_root_mirror (its log above)"
    fi
    touch "$base.new/.complete"
    mv "$base.new" "$base"
  fi
  flock -u 9

  root=$work/root
  debian_root_work=$work
  trap debian_root_cleanup EXIT
  flock -s 9
  cp -a "$base" "$root"
  cp -a "$debian_root_archives/." "$root/var/cache/apt/archives/" 2>/dev/null || true
  flock -u 9
  rm -f "$root/.complete"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
}

# debian_root_mount TARGET MOUNT-ARGUMENTS...: mounts on $root/TARGET, undone at the end.
debian_root_mount() {
  local target=$root/$1
  shift
  mkdir -p "$target"
  mount "$@" "$target" || unavailable "cannot mount $target"
  debian_root_mounts+=("$target")
}

debian_root_cleanup() {
  local i m
  for ((i = ${#debian_root_mounts[@]} - 1; i >= 0; i--)); do
    m=${debian_root_mounts[i]}
    if mountpoint -q "$m" 2>/dev/null; then umount "$m" || umount -l "$m" || true; fi
  done
  # Never delete through a mount that is still there.
  if grep -qF " $root/" /proc/mounts; then
    echo "something is still mounted under $root: $debian_root_work left in place" >&2
  elif [ "${VRX_KEEP_ROOT:-0}" = 1 ]; then
    echo "the root is kept in $root"
  else
    rm -rf "$debian_root_work"
  fi
}

# Keeps the packages apt downloaded for the next run.
debian_root_save_archives() {
  flock 9
  cp -n "$root"/var/cache/apt/archives/*.deb "$debian_root_archives/" 2>/dev/null || true
  flock -u 9
}

in_root() {
  chroot "$root" /usr/bin/env -i PATH=/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"
}
