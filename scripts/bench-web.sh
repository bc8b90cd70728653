#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2001-2026 Orvelo
# SPDX-License-Identifier: GPL-3.0-or-later
# On demand: the remote view's figures (bench/bench_web.py) against a release build: the
# extra CPU of --http with 50 dashboard clients beside a logger without it (16 meters each,
# same window), /metrics latency, the page's size, and a data reply to the tile in headless
# Chromium. Called by scripts/bench.sh web, or on its own:
#   scripts/bench-web.sh [BUILD_DIR]
#   VRX_BENCH_WEB_SECONDS=N   length of the CPU window (default 120)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${VRX_BENCH_BUILD_DIR:-$root/build-bench}}
if [ ! -f "$build/CMakeCache.txt" ]; then
  "$root/scripts/install-deps.sh"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVRX_BUILD_TESTS=OFF -DVRX_WERROR=OFF >/dev/null
fi
cmake --build "$build" --parallel "${VRX_JOBS:-$(nproc)}" --target vrx-logger vrx-sim >/dev/null
exec /usr/bin/python3 "$root/bench/bench_web.py" "$build/src/logger/vrx-logger" "$build/sim/vrx-sim" \
  "${VRX_BENCH_WEB_SECONDS:-120}"
