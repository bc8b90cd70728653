#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2001-2026 Orvelo
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds and tests this tree on Debian 13 (Qt 6.8, GCC 14): makes a Debian 13 root
# (debootstrap trixie, minbase), copies the tree into it, runs the README's install step
# (scripts/install-deps.sh) there, builds with warnings as errors and runs the plain suite,
# then prints the result. Needs root; not part of the test command (CI builds on Debian 12).
#   scripts/test-debian13.sh
#   VRX_JOBS=N               parallel build and test jobs (default 5)
#   VRX_DEBOOTSTRAP_CACHE    where the base root is kept (default /var/cache/vrxtool-debootstrap)
#   VRX_DEBIAN_MIRROR        the Debian mirror (default http://deb.debian.org/debian)
#   VRX_KEEP_ROOT=1          leave the root (and its build) in place for a look afterwards
# The layout check is left out: it needs clang-format 14, which Debian 13 does not have.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
jobs=${VRX_JOBS:-5}
unavailable() {
  echo "Debian 13: FAILED: $*" >&2
  exit 1
}
fail() { unavailable "$@"; }
source "$here/scripts/debian-root.sh"

work=$(mktemp -d /var/tmp/vrxtool-debian13.XXXXXX)
debian_root_make trixie "$work"
debian_root_mount proc -t proc proc
debian_root_mount sys -t sysfs -o ro sysfs
# Pseudo-terminals of the root's own (the simulator and the end-to-end tests open them).
debian_root_mount dev/pts -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts
ln -sf pts/ptmx "$root/dev/ptmx"
debian_root_mount dev/shm -t tmpfs tmpfs
# The package test inside makes its Debian 13 root from the same cache.
debian_root_mount var/cache/vrxtool-debootstrap --bind "$debian_root_cache"

# The tree as it is now, committed or not, without build folders or other ignored files.
src=/usr/src/vrxtool
# The build goes beside the tree: without git, reuse lint would read the build's files too.
build=/usr/src/vrxtool-build
mkdir -p "$root$src"
(cd "$here" && git ls-files -z --cached --others --exclude-standard |
  xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
  tar --null -T - -cf -) | tar -C "$root$src" -xf -

echo "== Debian 13: $(in_root cat /etc/debian_version)"
in_root apt-get update -q >"$work/update.log" 2>&1 || { cat "$work/update.log"; fail "apt-get update in the root"; }
echo "== the install step: scripts/install-deps.sh"
if ! in_root "$src/scripts/install-deps.sh" >"$work/install.log" 2>&1; then
  tail -40 "$work/install.log"
  fail "scripts/install-deps.sh"
fi
debian_root_save_archives
in_root dpkg-query -W -f='${Package} ${Version}\n' qt6-base-dev g++ cmake | sed 's/^/   /'

echo "== build with warnings as errors"
if ! in_root env VRX_BUILD_DIR="$build" VRX_JOBS="$jobs" "$src/scripts/build.sh" -DVRX_WERROR=ON \
  >"$work/build.log" 2>&1; then
  grep -E -B2 -A8 'error|warning' "$work/build.log" | head -150
  fail "the build (its log: $work/build.log, kept with VRX_KEEP_ROOT=1)"
fi
echo "built"

echo "== the plain suite"
status=0
in_root env QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure \
  --parallel "$jobs" --timeout 600 >"$work/ctest.log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  grep -E -A40 '^\s*[0-9]+/[0-9]+ Test +#[0-9]+: .*\*\*\*' "$work/ctest.log" | head -300 || true
  sed -n '/tests passed/,$p' "$work/ctest.log"
  fail "the plain suite"
fi
sed -n '/tests passed/,$p' "$work/ctest.log"
echo "Debian 13: install step, build with warnings as errors and the plain suite passed"
