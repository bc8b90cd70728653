#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2001-2026 Orvelo
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the .deb into a fresh root of the Debian release it was built on (Debian 12 in CI;
# debootstrap, minbase) and lets apt fetch its Depends from the archive; runs VRXTool
# offscreen until its main window is shown, and the helper programs' --help; then purges the package and checks that nothing is left behind.
#   debian12-install.sh <package-dir> <artifact-dir>
# The base root is made once and kept (scripts/debian-root.sh). Exits 77 (skipped, with the
# reason) only where debootstrap cannot run.
set -euo pipefail

unavailable() {
  echo "SKIPPED: $*: the package was not installed into a Debian root."
  exit 77
}
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
source "$(dirname "$0")/../../scripts/debian-root.sh"

pkgdir=$1
artifacts=$2
deb=$(ls "$pkgdir"/vrxtool_*.deb)
mkdir -p "$artifacts"
# The package's Depends name this release's library versions.
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
work=$(mktemp -d /var/tmp/vrxtool-deb-test.XXXXXX)
debian_root_make "$suite" "$work"
debian_root_mount proc -t proc proc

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
# The parts loaded on first use, in the package's private folder.
for module in vrxtool-monitor.so vrxtool-tcp.so; do
  grep -qE "^/usr/lib/([a-z0-9_-]+/)?vrxtool/$module\$" "$work/files" || fail "the package does not install $module"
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
cp "$root/tmp/main-window.png" "$artifacts/$suite-main-window.png"
echo "main window shown; its picture: $artifacts/$suite-main-window.png"

for helper in "${helpers[@]}"; do
  echo "== $helper --help"
  in_root "$helper" --help >"$work/$helper.out" 2>&1 || { cat "$work/$helper.out"; fail "$helper --help"; }
  grep -qi "usage" "$work/$helper.out" || { cat "$work/$helper.out"; fail "$helper --help printed no usage"; }
  head -1 "$work/$helper.out"
done

"$(dirname "$0")/check-unit.sh" "$root" "$work/files" "$work"

echo "== purging"
# What a package of the root only suggests or recommends goes too: Debian 13's systemd
# suggests libraries (libelf, libidn2, libp11-kit) that the package's Depends pulled in.
in_root apt-get purge -y -q --autoremove -o APT::AutoRemove::RecommendsImportant=false \
  -o APT::AutoRemove::SuggestsImportant=false vrxtool >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; fail "apt-get purge"; }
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

debian_root_save_archives
echo "package test passed"
