#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2001-2026 Orvelo
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the .deb into a fresh Debian 12 root (debootstrap, minbase) and lets apt fetch its
# Depends from the archive; runs VRXTool offscreen until its main window is shown, and the
# helper programs' --help; then purges the package and checks that nothing is left behind.
#   debian12-install.sh <package-dir> <artifact-dir>
# The base root is made once and kept, with the packages apt downloads, in
# $VRX_DEBOOTSTRAP_CACHE (default /var/cache/vrxtool-debootstrap), outside any clone: later
# runs copy it. Exits 77 (skipped, with the reason) only where debootstrap cannot run.
set -euo pipefail

skip() {
  echo "SKIPPED: $*: the package was not installed into a Debian 12 root."
  exit 77
}
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

pkgdir=$1
artifacts=$2
deb=$(ls "$pkgdir"/vrxtool_*.deb)
cache=${VRX_DEBOOTSTRAP_CACHE:-/var/cache/vrxtool-debootstrap}
mirror=${VRX_DEBIAN_MIRROR:-http://deb.debian.org/debian}
base=$cache/bookworm-minbase

[ "$(id -u)" -eq 0 ] || skip "debootstrap and chroot need root, and this runs as $(id -un)"
command -v debootstrap >/dev/null || skip "debootstrap is not installed (scripts/install-deps.sh installs it)"
mkdir -p "$cache/archives" "$artifacts"
# Other builds on this machine may run the same test: the lock guards the base root and the
# package cache, each run works in a copy of its own.
exec 9>"$cache/lock"

flock 9
if [ ! -f "$base/.complete" ]; then
  echo "Making the Debian 12 base root in $base (once; later runs reuse it)"
  rm -rf "$base" "$base.new"
  if ! debootstrap --variant=minbase bookworm "$base.new" "$mirror" >"$cache/debootstrap.log" 2>&1; then
    tail -15 "$cache/debootstrap.log"
    rm -rf "$base.new"
    skip "debootstrap could not make a Debian 12 root from $mirror (its log above)"
  fi
  touch "$base.new/.complete"
  mv "$base.new" "$base"
fi
flock -u 9

work=$(mktemp -d /var/tmp/vrxtool-deb-test.XXXXXX)
root=$work/root
cleanup() {
  if mountpoint -q "$root/proc" 2>/dev/null; then umount "$root/proc" || umount -l "$root/proc" || true; fi
  # Never delete through a mount point that is still there.
  if mountpoint -q "$root/proc" 2>/dev/null; then
    echo "$root/proc is still mounted: $work left in place" >&2
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT

flock -s 9
cp -a "$base" "$root"
cp -a "$cache/archives/." "$root/var/cache/apt/archives/" 2>/dev/null || true
flock -u 9
rm -f "$root/.complete"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc" || skip "cannot mount /proc in the Debian 12 root"

in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
  DEBIAN_FRONTEND=noninteractive "$@"; }
# Everything but what apt, dpkg and the programs keep as caches, lists, logs and scratch.
tree() {
  (cd "$root" && find . -xdev \( -path ./proc -o -path ./tmp -o -path ./var/cache -o -path ./var/lib/apt \
    -o -path ./var/lib/dpkg -o -path ./var/log -o -path ./run -o -path ./root \) -prune -o -print | sort)
}

echo "== apt-get update"
in_root apt-get update -q >"$work/update.log" 2>&1 || { cat "$work/update.log"; fail "apt-get update in the root"; }
# systemd, to check the logger's unit as a system that starts it would.
in_root apt-get install -y -q --no-install-recommends systemd >"$work/systemd.log" 2>&1 ||
  { cat "$work/systemd.log"; fail "apt-get install systemd in the root"; }
tree >"$work/before"

echo "== installing $(basename "$deb"); apt resolves its Depends"
cp "$deb" "$root/tmp/vrxtool.deb"
if ! in_root apt-get install -y -q --no-install-recommends /tmp/vrxtool.deb >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  fail "apt-get install of the package"
fi
grep -E '^(Setting up|Unpacking) vrxtool' "$work/install.log" || true
echo "$(grep -c '^Setting up' "$work/install.log") packages set up"
in_root dpkg-query -L vrxtool >"$work/files"

for f in /usr/bin/VRXTool /usr/bin/vrx-sim "/usr/share/vrxtool/Orvelo Help.chm" \
         /usr/share/man/man1/VRXTool.1.gz /usr/share/man/man1/vrx-sim.1.gz \
         /usr/share/applications/org.orvelo.vrxtool.desktop /usr/share/metainfo/org.orvelo.vrxtool.metainfo.xml \
         /usr/share/icons/hicolor/scalable/apps/vrxtool.svg /usr/share/icons/hicolor/48x48/apps/vrxtool.png \
         /usr/share/doc/vrxtool/copyright; do
  grep -qxF "$f" "$work/files" || fail "the package does not install $f"
done
helpers=(vrx-sim vrx-logger)
for f in /usr/bin/vrx-logger /usr/share/man/man1/vrx-logger.1.gz /usr/lib/systemd/system/vrx-logger@.service; do
  grep -qxF "$f" "$work/files" || fail "the package does not install $f"
done

echo "== VRXTool offscreen until its main window is shown"
mkdir -p "$root/tmp/home"
chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/tmp/home LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen \
  XDG_RUNTIME_DIR=/tmp/home VRXTOOL_SCREENSHOT=/tmp/main-window.png /usr/bin/VRXTool \
  >"$work/vrxtool.log" 2>&1 &
pid=$!
shown=0
for _ in $(seq 240); do
  if [ -s "$root/tmp/main-window.png" ]; then shown=1; break; fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.25
done
if kill -0 "$pid" 2>/dev/null; then
  kill "$pid"
  wait "$pid" 2>/dev/null || true
else
  wait "$pid" && code=0 || code=$?
  cat "$work/vrxtool.log"
  fail "VRXTool ended by itself (exit code $code) before its main window was shown"
fi
if [ "$shown" != 1 ]; then
  cat "$work/vrxtool.log"
  fail "VRXTool showed no main window within 60 s"
fi
cp "$root/tmp/main-window.png" "$artifacts/debian12-main-window.png"
echo "main window shown; its picture: $artifacts/debian12-main-window.png"

for helper in "${helpers[@]}"; do
  echo "== $helper --help"
  in_root "$helper" --help >"$work/$helper.out" 2>&1 || { cat "$work/$helper.out"; fail "$helper --help"; }
  grep -qi "usage" "$work/$helper.out" || { cat "$work/$helper.out"; fail "$helper --help printed no usage"; }
  head -1 "$work/$helper.out"
done

"$(dirname "$0")/check-unit.sh" "$root" "$work/files" "$work"

echo "== purging"
in_root apt-get purge -y -q --autoremove vrxtool >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; fail "apt-get purge"; }
if in_root dpkg-query -W -f='${Status}\n' vrxtool 2>/dev/null | grep -q installed; then
  fail "vrxtool is still installed after the purge"
fi
while IFS= read -r f; do
  [ -d "$root$f" ] && continue
  [ -e "$root$f" ] && fail "left behind after the purge: $f"
done <"$work/files"
tree >"$work/after"
if ! diff "$work/before" "$work/after" >"$work/diff"; then
  cat "$work/diff"
  fail "the root differs after install and purge (above: < gone, > added)"
fi
echo "purged; the root is as it was before the install ($(wc -l <"$work/after") paths compared)"

flock 9
cp -n "$root"/var/cache/apt/archives/*.deb "$cache/archives/" 2>/dev/null || true
flock -u 9
echo "package test passed"
