#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2001-2026 Orvelo
# SPDX-License-Identifier: GPL-3.0-or-later
# VRXTool's command line: --help and --version answer and end the program without a display,
# Qt's own options still work beside them and alone, and an unknown option is refused.
#   command-line.sh <VRXTool> <version> <scratch-dir>
set -uo pipefail
program=$1
version=$2
scratch=$3
rm -rf "$scratch"
mkdir -p "$scratch/home"
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
# No display at all: neither X, Wayland nor a platform chosen by the environment.
run() {
  env -i PATH=/usr/bin:/bin HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home" LANG=C.UTF-8 \
    timeout 20 "$program" "$@" >"$scratch/out" 2>"$scratch/err"
}

# arguments | exit code | a line that standard output must hold
while IFS='|' read -r args code line; do
  read -r -a argv <<<"$args"
  run "${argv[@]}"
  got=$?
  [ "$got" -eq "$code" ] || fail "VRXTool $args: exit code $got, not $code: $(cat "$scratch/err")"
  grep -qF -- "$line" "$scratch/out" || fail "VRXTool $args printed no \"$line\": $(cat "$scratch/out")"
done <<CASES
--version|0|VRXTool $version
-v|0|VRXTool $version
--help|0|VRXTool [options]
-h|0|-v, --version
--help|0|VRXTOOL_COM1
-platform offscreen --version|0|VRXTool $version
-style fusion -h|0|VRXTool [options]
CASES

run -platform offscreen --no-such-option
got=$?
[ "$got" -eq 1 ] || fail "an unknown option: exit code $got, not 1"
grep -qF "Unknown option 'no-such-option'" "$scratch/err" || fail "an unknown option not named: $(cat "$scratch/err")"

# Qt's option alone: taken by Qt, and the main window comes up on the platform it chose.
env -i PATH=/usr/bin:/bin HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home" LANG=C.UTF-8 \
  VRXTOOL_SCREENSHOT="$scratch/window.png" "$program" -platform offscreen >"$scratch/gui.log" 2>&1 &
pid=$!
for _ in $(seq 200); do
  [ -s "$scratch/window.png" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  kill "$pid"
  wait "$pid" 2>/dev/null
else
  fail "VRXTool -platform offscreen ended by itself: $(cat "$scratch/gui.log")"
fi
[ -s "$scratch/window.png" ] || fail "VRXTool -platform offscreen showed no main window within 20 s"

[ "$failures" -eq 0 ] || exit 1
echo "--help, --version and Qt's options as expected"
