#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2001-2026 Orvelo
# SPDX-License-Identifier: GPL-3.0-or-later
# Soak run, on demand (not part of the default test run): an hour of simulated time on a fake
# clock through link, display and logging, then ten real minutes of the program against the
# simulator with random faults. Both check that every data tick due a record has one in the
# log and that memory stays flat, and print their figures.
#
#   scripts/soak.sh                 the full run (about 11 minutes)
#   scripts/soak.sh --short         1 real minute, 10 simulated minutes
#   scripts/soak.sh --minutes N     N real minutes against the simulator (the fake clock
#                                   keeps its hour unless VRX_SOAK_SIM_MINUTES says otherwise)
# Builds into build/ (or $VRX_BUILD_DIR) first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VRX_BUILD_DIR:-$root/build}
real_minutes=10
sim_minutes=${VRX_SOAK_SIM_MINUTES:-60}
while [ $# -gt 0 ]; do
  case "$1" in
    --short) real_minutes=1; sim_minutes=${VRX_SOAK_SIM_MINUTES:-10} ;;
    --minutes) shift; real_minutes=${1:?--minutes needs a number} ;;
    *) echo "usage: $0 [--short] [--minutes N]" >&2; exit 2 ;;
  esac
  shift
done
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${VRX_BUILD_TYPE:-RelWithDebInfo} >/dev/null
cmake --build "$build" --parallel --target vrx_soak_fake_clock vrx_soak_simulator
export QT_QPA_PLATFORM=offscreen
status=0
echo "== fake clock: $sim_minutes simulated minutes"
VRX_SOAK_SIM_MINUTES=$sim_minutes "$build/tests/e2e/vrx_soak_fake_clock" || status=1
echo "== simulator: $real_minutes real minutes"
VRX_SOAK_MINUTES=$real_minutes "$build/tests/e2e/vrx_soak_simulator" || status=1
exit $status
