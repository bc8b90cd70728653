#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2001-2026 Orvelo
# SPDX-License-Identifier: GPL-3.0-or-later
# The suite on a loaded machine, on demand (CI keeps its one run): stress-ng keeps every core
# busy while the plain suite runs ROUNDS times and then each end-to-end test program runs
# with ctest's --repeat until-fail:REPEAT. Stops at the first round or program that fails and
# names it; the failing output is in the build folder's Testing/Temporary/LastTest.log.
#
#   scripts/stress-tests.sh                          20 rounds, 30 repeats, every e2e program
#   scripts/stress-tests.sh --rounds 0 --repeat 10   only the e2e programs, 10 times each
#   scripts/stress-tests.sh --only test_logger_e2e   one program (the label of its cases)
#   VRX_JOBS=N          parallel tests (default: every core)
#   VRX_STRESS_CPUS=N   stress-ng workers (default: every core)
# Builds into build/ (or $VRX_BUILD_DIR) first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VRX_BUILD_DIR:-$root/build}
rounds=20
repeat=30
only=
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) shift; rounds=${1:?--rounds needs a number} ;;
    --repeat) shift; repeat=${1:?--repeat needs a number} ;;
    --only) shift; only=${1:?--only needs a program} ;;
    *) echo "usage: $0 [--rounds N] [--repeat N] [--only PROGRAM]" >&2; exit 2 ;;
  esac
  shift
done
command -v stress-ng >/dev/null || VRX_WITH_STRESS=1 "$root/scripts/install-deps.sh"
VRX_BUILD_DIR=$build "$root/scripts/build.sh" -DVRX_WERROR=ON >/dev/null
export QT_QPA_PLATFORM=offscreen
jobs=${VRX_JOBS:-$(nproc)}

# The load: started for each round or program, bounded in time whatever happens here
# (VRX_STRESS_SECONDS, default an hour), and stopped by its own id when the phase ends.
stress_pid=
start_stress() {
  stress-ng --cpu "${VRX_STRESS_CPUS:-$(nproc)}" --timeout "${VRX_STRESS_SECONDS:-3600}" --quiet &
  stress_pid=$!
}
stop_stress() {
  if [ -n "$stress_pid" ]; then
    kill "$stress_pid" 2>/dev/null || true
    wait "$stress_pid" 2>/dev/null || true
  fi
  stress_pid=
}
trap stop_stress EXIT

for round in $(seq 1 "$rounds"); do
  echo "== plain suite, round $round of $rounds"
  start_stress
  if ! ctest --test-dir "$build" --parallel "$jobs" --timeout 600 --output-on-failure >"$build/stress-round.log" 2>&1; then
    grep -E "^\s*[0-9]+ - |tests failed" "$build/stress-round.log" || true
    echo "FAILED in round $round: $build/stress-round.log" >&2
    exit 1
  fi
  stop_stress
  grep -E "tests passed" "$build/stress-round.log"
done

# Each end-to-end program's cases carry the label e2e-<program>.
if [ -n "$only" ]; then
  programs=$only
else
  programs=$(ctest --test-dir "$build" --print-labels | sed -n 's/^ *e2e-\(.*\)$/\1/p')
fi
for program in $programs; do
  echo "== $program, each case until it fails, at most $repeat times"
  start_stress
  if ! ctest --test-dir "$build" -L "^e2e-$program\$" --repeat until-fail:"$repeat" --parallel "$jobs" --timeout 600 \
      --output-on-failure >"$build/stress-$program.log" 2>&1; then
    grep -E "^\s*[0-9]+ - |tests failed" "$build/stress-$program.log" || true
    echo "FAILED: $program: $build/stress-$program.log" >&2
    exit 1
  fi
  stop_stress
  grep -E "tests passed" "$build/stress-$program.log"
done
echo "no failure under load"
