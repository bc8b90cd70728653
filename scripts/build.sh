#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2001-2026 Orvelo
# SPDX-License-Identifier: GPL-3.0-or-later
# Configures and builds VRXTool into build/ (or $VRX_BUILD_DIR). Extra arguments go to cmake.
# VRX_TARGETS (names, space-separated) builds only those targets, and what they need.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VRX_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${VRX_BUILD_TYPE:-RelWithDebInfo} "$@"
targets=()
for t in ${VRX_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$build" --parallel ${VRX_JOBS:-$(nproc)} "${targets[@]}"
