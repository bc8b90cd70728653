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
#
# With --logger, the soak of vrx-logger instead: an hour in real time of 16 simulated meters
# at 9600 baud with faults at random moments (noise, bursts of any bytes, silence, No Sensor,
# unplug and replug) and a real broker stopped and started again, a subscriber recording
# every message. It checks every record against the reply the simulator sent, the messages
# for loss, repeats and order, and the logger's memory after a warm-up (see
# tests/logger/soak_logger.cpp for the settings):
#
#   scripts/soak.sh --logger                the hour
#   scripts/soak.sh --logger --short        3 minutes
#   scripts/soak.sh --logger --minutes N    N minutes
# Builds into build/ (or $VRX_BUILD_DIR) first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VRX_BUILD_DIR:-$root/build}
real_minutes=
short=0
logger=0
sim_minutes=${VRX_SOAK_SIM_MINUTES:-60}
while [ $# -gt 0 ]; do
  case "$1" in
    --short) short=1 ;;
    --minutes) shift; real_minutes=${1:?--minutes needs a number} ;;
    --logger) logger=1 ;;
    *) echo "usage: $0 [--logger] [--short] [--minutes N]" >&2; exit 2 ;;
  esac
  shift
done
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${VRX_BUILD_TYPE:-RelWithDebInfo} >/dev/null
if [ "$logger" = 1 ]; then
  [ "$short" = 1 ] && real_minutes=${real_minutes:-3}
  cmake --build "$build" --parallel --target vrx_soak_logger
  echo "== vrx-logger: ${real_minutes:-60} real minutes"
  VRX_SOAK_MINUTES=${real_minutes:-60} exec "$build/tests/logger/vrx_soak_logger"
fi
if [ "$short" = 1 ]; then
  real_minutes=${real_minutes:-1}
  sim_minutes=${VRX_SOAK_SIM_MINUTES:-10}
fi
real_minutes=${real_minutes:-10}
cmake --build "$build" --parallel --target vrx_soak_fake_clock vrx_soak_simulator
export QT_QPA_PLATFORM=offscreen
status=0
echo "== fake clock: $sim_minutes simulated minutes"
VRX_SOAK_SIM_MINUTES=$sim_minutes "$build/tests/e2e/vrx_soak_fake_clock" || status=1
echo "== simulator: $real_minutes real minutes"
VRX_SOAK_MINUTES=$real_minutes "$build/tests/e2e/vrx_soak_simulator" || status=1
exit $status
