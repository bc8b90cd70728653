#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2001-2026 Orvelo
# SPDX-License-Identifier: GPL-3.0-or-later
# On demand (not a test): the program's CPU use while it waits for a lost port to come back,
# against the simulator in a process of its own. Prints one line per state: linked and
# polling, a serial device unplugged (looked for once a second), a network proxy down
# (backoff from 1 s to 30 s).
#
#   scripts/reconnect-cpu.sh [SECONDS]     each state lasts SECONDS (30 unless given)
# Builds into build/ (or $VRX_BUILD_DIR) first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VRX_BUILD_DIR:-$root/build}
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${VRX_BUILD_TYPE:-RelWithDebInfo} >/dev/null
cmake --build "$build" --parallel ${VRX_JOBS:-$(nproc)} --target vrx_reconnect_cpu
QT_QPA_PLATFORM=offscreen "$build/tests/e2e/vrx_reconnect_cpu" "${1:-30}"
