#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2001-2026 Orvelo
# SPDX-License-Identifier: GPL-3.0-or-later
# Configures and builds VRXTool into build/ (or $VRX_BUILD_DIR). Extra arguments go to cmake.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VRX_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${VRX_BUILD_TYPE:-RelWithDebInfo} "$@"
cmake --build "$build" --parallel ${VRX_JOBS:-$(nproc)}
